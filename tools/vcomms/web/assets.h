// The web page's files, compiled into the program: the build turns each
// file under tools/vcomms/web/ (index.html, *.js, *.css) into a string here
// (embed_web_assets.cmake), so that the page needs nothing but the program.
#pragma once

#include <string_view>

namespace vcomms::web {

struct Asset {
  std::string_view path;  // "/index.html"
  std::string_view type;  // its Content-Type
  std::string_view body;
};

// The file served at `path`, or null.
const Asset* FindAsset(std::string_view path);

}  // namespace vcomms::web
