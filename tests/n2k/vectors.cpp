// Replays the candump files of tests/n2k/vectors/ through the candump reader,
// the fast-packet reassembler and the JSON form, and compares each with the
// expected JSON lines beside it (NAME.candump -> NAME.json), one line per
// complete message:
//   n2k_vectors DIR               compares, exit 1 on any difference
//   n2k_vectors --regenerate DIR  rewrites the .json files (when a change
//                                 of the output is intended)
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "corvane/n2k.h"

namespace {

// Returns one line per complete message, plus one for each unreadable or out-of-sequence frame, so
// errors are part of the expected output. The reassembler lives for the whole file, as a fast
// packet spans several frames, and starts fresh for the next file.
std::vector<std::string> Replay(const std::filesystem::path& candump) {
  std::ifstream in(candump);
  std::vector<std::string> lines;
  cvn2k_reassembler r;
  cvn2k_reassembler_init(&r);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before blank and # lines are skipped, so the number in an error line matches the
    // file.
    ++number;
    if (line.empty() || line[0] == '#') continue;
    cvn2k_can_frame frame;
    if (cvn2k_candump_parse(line.data(), line.size(), &frame) != CVN2K_OK) {
      lines.push_back("line " + std::to_string(number) + ": not a CAN frame");
      continue;
    }
    const cvn2k_can_header header = cvn2k_can_id_decode(frame.can_id);
    const uint8_t* data = nullptr;
    std::size_t length = 0;
    const int result =
        cvn2k_reassemble(&r, header.pgn, header.source, frame.data, frame.length, &data, &length);
    if (result == CVN2K_ERR_SEQUENCE) {
      lines.push_back("line " + std::to_string(number) + ": fast packet out of sequence");
    }
    // Only 1 means a complete message. A frame that merely adds to a fast packet leaves no line,
    // and a sequence error has already left its own.
    if (result != 1) continue;
    std::string json(4096, '\0');
    const int n = cvn2k_json(header.pgn, data, length, json.data(), json.size(), 0);
    // Cuts the buffer to the text written; a failed decode leaves an empty line, which still takes
    // its place in the comparison.
    json.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    lines.push_back(json);
  }
  return lines;
}

// A file that can't be opened gives no lines, so every decoded line then counts as a difference.
std::vector<std::string> ReadLines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  const bool regenerate = argc == 3 && std::string(argv[1]) == "--regenerate";
  if (argc != 2 && !regenerate) {
    std::cerr << "usage: n2k_vectors [--regenerate] DIR\n";
    return 2;
  }
  const std::filesystem::path dir = argv[argc - 1];
  int files = 0, differences = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".candump") continue;
    ++files;
    const auto expected_path = std::filesystem::path(entry.path()).replace_extension(".json");
    const auto actual = Replay(entry.path());
    if (regenerate) {
      std::ofstream out(expected_path);
      for (const auto& line : actual) out << line << '\n';
      std::cout << "wrote " << expected_path.string() << " (" << actual.size() << " messages)\n";
      continue;
    }
    const auto expected = ReadLines(expected_path);
    // Runs to the longer of the two, so a missing or surplus line is reported against "(nothing)".
    for (std::size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
      const std::string a = i < actual.size() ? actual[i] : "(nothing)";
      const std::string e = i < expected.size() ? expected[i] : "(nothing)";
      if (a != e) {
        ++differences;
        std::cout << expected_path.filename().string() << ":" << i + 1 << "\n  expected " << e
                  << "\n  decoded  " << a << "\n";
      }
    }
  }
  // An empty or wrong directory fails instead of passing with nothing compared.
  if (files == 0) {
    std::cerr << "no .candump files in " << dir << "\n";
    return 1;
  }
  std::cout << files << " vector files, " << differences << " differences\n";
  return differences == 0 ? 0 : 1;
}
