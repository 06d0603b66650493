/*
 * Builds a tree of values and renders it as one line of text, compact JSON or an aligned listing.
 * The kind tag decides which storage field counts, and the renderers switch on it and recurse into
 * children. Text and JSON share one formatter for finite reals, so both show the same digits.
 */
#include "value.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vcomms {

// Neither this nor Push changes the kind, so start from Object() or List(): a null value given
// members still renders as null.
Value& Value::Set(std::string key, Value value) {
  for (auto& member : members_) {
    if (member.first == key) {
      member.second = std::move(value);
      return *this;
    }
  }
  members_.emplace_back(std::move(key), std::move(value));
  return *this;
}

Value& Value::Push(Value value) {
  elements_.push_back(std::move(value));
  return *this;
}

// The pointer aims into the member vector, so a later Set that adds a member can leave it
// dangling.
const Value* Value::Find(std::string_view key) const {
  for (const auto& [k, v] : members_) {
    if (k == key) return &v;
  }
  return nullptr;
}

// Reals are cut towards zero, so 2.9 gives 2 and -2.9 gives -2; null, text, lists and objects give
// 0.
long long Value::AsInt() const {
  switch (kind_) {
    case Kind::kBool:
    case Kind::kInt:
      return int_;
    case Kind::kUInt:
      return static_cast<long long>(uint_);
    case Kind::kReal:
      return static_cast<long long>(real_);
    default:
      return 0;
  }
}

namespace {

// Keeps six significant digits, so 1234567.0 becomes 1.23457e+06.
std::string RealText(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.6g", v);
  return buffer;
}

}  // namespace

std::string Value::ToText() const {
  switch (kind_) {
    case Kind::kNull:
      return "-";
    case Kind::kBool:
      return int_ ? "yes" : "no";
    case Kind::kInt:
      return std::to_string(int_);
    case Kind::kUInt:
      return std::to_string(uint_);
    case Kind::kReal:
      return RealText(real_);
    case Kind::kText:
      return text_;
    case Kind::kList: {
      std::string out;
      for (const Value& e : elements_) {
        if (!out.empty()) out += ", ";
        out += e.ToText();
      }
      return out.empty() ? "(none)" : out;
    }
    case Kind::kObject: {
      std::string out;
      for (const auto& [k, v] : members_) {
        if (!out.empty()) out += ' ';
        out += k + '=' + v.ToText();
      }
      return out;
    }
  }
  return {};
}

std::string Value::ToJson() const {
  switch (kind_) {
    case Kind::kNull:
      return "null";
    case Kind::kBool:
      return int_ ? "true" : "false";
    case Kind::kInt:
      return std::to_string(int_);
    case Kind::kUInt:
      return std::to_string(uint_);
    case Kind::kReal:
      // JSON has no infinities or NaN.
      return std::isfinite(real_) ? RealText(real_) : "null";
    case Kind::kText:
      return JsonQuote(text_);
    case Kind::kList: {
      std::string out = "[";
      for (size_t i = 0; i < elements_.size(); ++i) {
        if (i) out += ',';
        out += elements_[i].ToJson();
      }
      return out + ']';
    }
    case Kind::kObject: {
      std::string out = "{";
      for (size_t i = 0; i < members_.size(); ++i) {
        if (i) out += ',';
        out += JsonQuote(members_[i].first) + ':' + members_[i].second.ToJson();
      }
      return out + '}';
    }
  }
  return "null";
}

std::string JsonQuote(std::string_view text) {
  std::string out = "\"";
  // Unsigned, so that bytes from 0x80 up compare as 128 to 255; as negative numbers they would
  // format to more than four hex digits.
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
          out += buffer;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + '"';
}

std::string ToReadable(const Value& object, int indent) {
  std::string out;
  const std::string pad(static_cast<size_t>(indent), ' ');
  size_t width = 0;
  for (const auto& [k, v] : object.Members()) {
    // Only keys whose value shares their line count towards the width. The first element alone
    // decides whether a list is such a value.
    if (v.IsScalar() || (v.IsList() && (v.Elements().empty() || v.Elements()[0].IsScalar()))) {
      width = std::max(width, k.size());
    }
  }
  for (const auto& [k, v] : object.Members()) {
    const bool listOfObjects = v.IsList() && !v.Elements().empty() && !v.Elements()[0].IsScalar();
    if (v.IsObject()) {
      out += pad + k + ":\n" + ToReadable(v, indent + 2);
    } else if (listOfObjects) {
      out += pad + k + ":\n";
      for (const Value& e : v.Elements()) out += pad + "  " + e.ToText() + '\n';
    } else {
      // The first loop measured every member that reaches this branch, so the subtraction cannot
      // wrap below zero. With the keys "port" and "baud rate" the width is 9, and "port:" gets 9 -
      // 4 + 1 = 6 spaces.
      out += pad + k + ':' + std::string(width - k.size() + 1, ' ') + v.ToText() + '\n';
    }
  }
  return out;
}

}  // namespace vcomms
