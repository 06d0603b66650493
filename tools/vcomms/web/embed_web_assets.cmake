# Writes OUT, a C++ file holding each of the files in FILES (a ;-list of
# paths under DIR) as a string, and FindAsset to look them up by path. Run
# at build time whenever a file of the page changes.
set(entries "")
set(bodies "")
set(n 0)
foreach(file IN LISTS FILES)
  file(RELATIVE_PATH rel "${DIR}" "${file}")
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," chars "${hex}")
  if(rel MATCHES "\\.html$")
    set(type "text/html; charset=utf-8")
  elseif(rel MATCHES "\\.js$")
    set(type "text/javascript; charset=utf-8")
  elseif(rel MATCHES "\\.css$")
    set(type "text/css; charset=utf-8")
  elseif(rel MATCHES "\\.svg$")
    set(type "image/svg+xml")
  else()
    set(type "application/octet-stream")
  endif()
  string(LENGTH "${hex}" hexlength)
  math(EXPR length "${hexlength} / 2")
  string(APPEND bodies "constexpr char kBody${n}[] = {${chars}0};\n")
  string(APPEND entries "    {\"/${rel}\", \"${type}\", {kBody${n}, ${length}}},\n")
  math(EXPR n "${n} + 1")
endforeach()
file(WRITE "${OUT}.tmp" "// Made by embed_web_assets.cmake from tools/vcomms/web/; do not edit.\n"
  "#include \"web/assets.h\"\n\nnamespace vcomms::web {\nnamespace {\n${bodies}"
  "const Asset kAssets[] = {\n${entries}};\n}  // namespace\n\n"
  "const Asset* FindAsset(std::string_view path) {\n"
  "  for (const Asset& a : kAssets) {\n    if (a.path == path) return &a;\n  }\n"
  "  return nullptr;\n}\n\n}  // namespace vcomms::web\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
