// A small ordered tree of values (null, boolean, integer, real, text, list,
// object) that every subcommand builds its output from, so that the readable
// form and the JSON form always show the same fields.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vcomms {

class Value {
 public:
  enum class Kind { kNull, kBool, kInt, kUInt, kReal, kText, kList, kObject };

  Value() = default;
  Value(bool b) : kind_(Kind::kBool), int_(b ? 1 : 0) {}
  Value(int v) : kind_(Kind::kInt), int_(v) {}
  Value(long v) : kind_(Kind::kInt), int_(v) {}
  Value(long long v) : kind_(Kind::kInt), int_(v) {}
  Value(unsigned v) : kind_(Kind::kUInt), uint_(v) {}
  Value(unsigned long v) : kind_(Kind::kUInt), uint_(v) {}
  Value(unsigned long long v) : kind_(Kind::kUInt), uint_(v) {}
  Value(double v) : kind_(Kind::kReal), real_(v) {}
  Value(std::string s) : kind_(Kind::kText), text_(std::move(s)) {}
  Value(std::string_view s) : kind_(Kind::kText), text_(s) {}
  Value(const char* s) : kind_(Kind::kText), text_(s ? s : "") {}

  static Value List() {
    Value v;
    v.kind_ = Kind::kList;
    return v;
  }
  static Value Object() {
    Value v;
    v.kind_ = Kind::kObject;
    return v;
  }

  Kind kind() const { return kind_; }
  bool IsObject() const { return kind_ == Kind::kObject; }
  bool IsList() const { return kind_ == Kind::kList; }
  bool IsScalar() const { return kind_ != Kind::kList && kind_ != Kind::kObject; }

  // Object: appends a member, or replaces the value of a member of that
  // name (keys keep their order). Returns *this.
  Value& Set(std::string key, Value value);
  // List: appends an element. Returns *this.
  Value& Push(Value value);

  const std::vector<std::pair<std::string, Value>>& Members() const { return members_; }
  const std::vector<Value>& Elements() const { return elements_; }
  // The member named `key`, or null when there is none.
  const Value* Find(std::string_view key) const;

  // The value as one line of text for people: numbers in decimal, text as it
  // is, lists joined with ", ", objects as "key=value" pairs.
  std::string ToText() const;
  // Compact JSON on one line.
  std::string ToJson() const;

  const std::string& text() const { return text_; }
  long long AsInt() const;

 private:
  Kind kind_ = Kind::kNull;
  long long int_ = 0;
  unsigned long long uint_ = 0;
  double real_ = 0;
  std::string text_;
  std::vector<Value> elements_;
  std::vector<std::pair<std::string, Value>> members_;
};

// JSON string literal of `text`, quotes included; bytes outside printable
// ASCII are escaped so that every line stays valid UTF-8 JSON.
std::string JsonQuote(std::string_view text);

// Readable multi-line form of an object: one "key: value" line per scalar
// member, nested objects and lists of objects indented below their key.
std::string ToReadable(const Value& object, int indent = 0);

}  // namespace vcomms
