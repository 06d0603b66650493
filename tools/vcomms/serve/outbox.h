// The bounded output buffer of one client of `vcomms serve`. Lines are shared
// between all clients (one copy of each, however many receive it). When a
// new line would take the buffer past its bound, the oldest lines waiting
// are dropped and counted; a line of which a part has been written already
// is kept, so that the client never gets half a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include <asio/buffer.hpp>

#include "line.h"

namespace vcomms::serve {

class Outbox {
 public:
  explicit Outbox(size_t boundBytes) : bound_(boundBytes) {}

  // Adds a line; returns how many older lines were dropped for it. A line
  // longer than the bound on its own is dropped itself (counted as 1).
  size_t Push(Line line) {
    size_t dropped = 0;
    const size_t size = line->size();
    if (size > bound_) {
      dropped_ += 1;
      return 1;
    }
    // The first line stays while part of it has been written.
    while (bytes_ + size > bound_) {
      const size_t victim = offset_ > 0 ? 1 : 0;
      if (victim >= lines_.size()) break;
      bytes_ -= lines_[victim]->size();  // a whole line: the first only when unwritten
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(victim));
      ++dropped;
    }
    bytes_ += size;
    lines_.push_back(std::move(line));
    dropped_ += dropped;
    return dropped;
  }

  // Fills `buffers` (an array of asio::const_buffer) with the bytes waiting,
  // from the oldest on; returns how many were filled.
  template <class Buffers>
  size_t Gather(Buffers& buffers) const {
    size_t n = 0;
    for (size_t i = 0; i < lines_.size() && n < buffers.size(); ++i, ++n) {
      const std::string& l = *lines_[i];
      const size_t skip = i == 0 ? offset_ : 0;
      buffers[n] = asio::const_buffer(l.data() + skip, l.size() - skip);
    }
    return n;
  }

  // `count` bytes were written: the lines they complete leave the buffer.
  void Consume(size_t count) {
    bytes_ -= count;
    while (count > 0 && !lines_.empty()) {
      const size_t rest = lines_.front()->size() - offset_;
      if (count < rest) {
        offset_ += count;
        return;
      }
      count -= rest;
      offset_ = 0;
      lines_.pop_front();
      ++sent_;
    }
  }

  bool Empty() const { return lines_.empty(); }
  size_t Bytes() const { return bytes_; }
  size_t Bound() const { return bound_; }
  uint64_t Sent() const { return sent_; }
  uint64_t Dropped() const { return dropped_; }

 private:
  size_t bound_;
  std::deque<Line> lines_;
  size_t offset_ = 0;  // bytes of the first line written already
  size_t bytes_ = 0;   // bytes waiting
  uint64_t sent_ = 0;
  uint64_t dropped_ = 0;
};

}  // namespace vcomms::serve
