/*
 * Turns JSON text into its shaped form in a single pass, without building a tree of values, and
 * turns shaped text back into a JSON value. A recursive parser copies scalars straight into the
 * output, while the keys of an object lead step by step through a tree whose nodes stand for key
 * lists. The number of the node reached is written behind the object's values. The key lists
 * follow at the end, because their numbers are given out during the pass. Keys are kept as views
 * into the input, so that text must outlive the parser.
 */
#include "app/shaped_json.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace trevanto::app {

namespace {

// Bounds the recursion and with it the stack: 512 containers inside each other pass, a 513th makes
// the whole text fail.
constexpr int kMaxDepth = 512;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Key lists as a tree of keys: a node is the list of keys on its path from the root (the empty list).
class Shapes {
 public:
  // Node 0 is the root, the empty key list. It is nobody's child, so 0 can also mean "no last
  // child" and end the walk in write().
  Shapes() { nodes_.push_back(Node{}); }

  // The node of `node`'s list followed by `key` (a key's JSON string, quotes included).
  std::uint32_t child(std::uint32_t node, std::string_view key) {
    Node& at = nodes_[node];
    // Records with the same keys in the same order take the same edges again, so this comparison
    // usually saves the hash lookup.
    if (at.last_child && at.last_key == key) return at.last_child;
    // The new node's index is the size before the push, so the edge must be entered before the
    // node is appended.
    auto [it, added] = edges_.try_emplace(Edge{node, key}, static_cast<std::uint32_t>(nodes_.size()));
    if (added) nodes_.push_back(Node{node, key});
    Node& again = nodes_[node];  // the vector may have grown
    again.last_key = key;
    again.last_child = it->second;
    return it->second;
  }

  // The 1-based number of the node's key list, given on its first use.
  std::uint32_t tag(std::uint32_t node) {
    Node& at = nodes_[node];
    // Tag 0 marks a node without a number yet, which works because numbers start at 1; in the
    // output 0 belongs to arrays.
    if (!at.tag) {
      used_.push_back(node);
      at.tag = static_cast<std::uint32_t>(used_.size());
    }
    return at.tag;
  }

  void write(std::string& out) const {
    out.push_back('[');
    std::vector<std::string_view> keys;
    for (std::size_t i = 0; i < used_.size(); ++i) {
      if (i) out.push_back(',');
      keys.clear();
      // Walking up to the root yields the keys last to first, so the loop below runs backwards:
      // "b","a" is written as ["a","b"].
      for (std::uint32_t node = used_[i]; node != 0; node = nodes_[node].parent)
        keys.push_back(nodes_[node].key);
      out.push_back('[');
      for (std::size_t k = keys.size(); k-- > 0;) {
        out.append(keys[k]);
        if (k) out.push_back(',');
      }
      out.push_back(']');
    }
    out.push_back(']');
  }

 private:
  struct Node {
    std::uint32_t parent = 0;
    std::string_view key;
    std::uint32_t tag = 0;
    std::string_view last_key;  // the last edge taken from here, checked before the table
    std::uint32_t last_child = 0;
  };
  struct Edge {
    std::uint32_t node;
    std::string_view key;
    bool operator==(const Edge&) const = default;
  };
  struct EdgeHash {
    std::size_t operator()(const Edge& e) const { return std::hash<std::string_view>{}(e.key) * 31 + e.node; }
  };
  std::vector<Node> nodes_;
  std::vector<std::uint32_t> used_;
  std::unordered_map<Edge, std::uint32_t, EdgeHash> edges_;
};

class Shaper {
 public:
  Shaper(std::string_view text, std::string& out) : text_(text), out_(out) {}

  // A whole text: one value between optional white space.
  bool document() {
    skip();
    if (!value(0)) return false;
    skip();
    return pos_ == text_.size();
  }

  // Values separated by commas up to the end of the text, written as one array.
  bool elements() {
    out_.push_back('[');
    skip();
    if (pos_ < text_.size()) {
      // A comma at the end of the text leads to value() with nothing left to read, which fails.
      for (;;) {
        if (!value(0)) return false;
        out_.push_back(',');
        skip();
        if (pos_ == text_.size()) break;
        if (text_[pos_] != ',') return false;
        ++pos_;
        skip();
      }
    }
    // The closing 0 is the array's tag: the elements 1,2 give [1,2,0], and an empty text gives
    // [0].
    out_.append("0]");
    return true;
  }

  Shapes shapes;

 private:
  void skip() {
    while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
  }

  // The string starting at pos_ (its quote), pos_ moved past it; empty when it never ends.
  std::string_view string() {
    std::size_t from = pos_ + 1;
    for (;;) {
      const void* found =
          from < text_.size() ? std::memchr(text_.data() + from, '"', text_.size() - from) : nullptr;
      if (!found) return {};
      std::size_t quote = static_cast<const char*>(found) - text_.data();
      // Backslashes pair up, so a quote ends the string only after an even number of them: one
      // before it escapes the quote, two are an escaped backslash and the quote closes. The count
      // stops at the opening quote.
      std::size_t slashes = 0;
      while (quote - slashes > pos_ + 1 && text_[quote - slashes - 1] == '\\') ++slashes;
      if (slashes % 2 == 0) {
        std::string_view token = text_.substr(pos_, quote + 1 - pos_);
        pos_ = quote + 1;
        return token;
      }
      from = quote + 1;
    }
  }

  // Expects pos_ on the value's first character and leaves it just behind the value. After false
  // the output holds a partial value, which shaped() throws away.
  bool value(int depth) {
    if (pos_ >= text_.size()) return false;
    char c = text_[pos_];
    if (c == '"') {
      std::string_view token = string();
      if (token.empty()) return false;
      out_.append(token);
      return true;
    }
    if (c == '{') return depth < kMaxDepth && object(depth + 1);
    if (c == '[') return depth < kMaxDepth && array(depth + 1);
    // A number or a literal: copied up to the next delimiter, checked by its first character.
    if (!(c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' || c == 'n')) return false;
    std::size_t start = pos_;
    while (pos_ < text_.size()) {
      char d = text_[pos_];
      if (d == ',' || d == ']' || d == '}' || is_space(d)) break;
      if (d == '"' || d == '[' || d == '{' || d == ':') return false;
      ++pos_;
    }
    out_.append(text_.substr(start, pos_ - start));
    return true;
  }

  bool array(int depth) {
    out_.push_back('[');
    ++pos_;
    skip();
    if (pos_ < text_.size() && text_[pos_] == ']') {
      ++pos_;
      out_.append("0]");
      return true;
    }
    for (;;) {
      if (!value(depth)) return false;
      out_.push_back(',');
      skip();
      if (pos_ >= text_.size()) return false;
      if (text_[pos_] == ']') break;
      if (text_[pos_] != ',') return false;
      ++pos_;
      skip();
    }
    ++pos_;
    out_.append("0]");
    return true;
  }

  bool object(int depth) {
    out_.push_back('[');
    ++pos_;
    skip();
    // An object without keys stays at the root and is written as its tag alone, such as [1].
    std::uint32_t node = 0;
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
    } else {
      for (;;) {
        if (pos_ >= text_.size() || text_[pos_] != '"') return false;
        std::string_view key = string();
        if (key.empty()) return false;
        // A repeated key is one more step in the tree, so the list stays as long as the values:
        // {"a":1,"a":2} has the list "a","a".
        node = shapes.child(node, key);
        skip();
        if (pos_ >= text_.size() || text_[pos_] != ':') return false;
        ++pos_;
        skip();
        if (!value(depth)) return false;
        out_.push_back(',');
        skip();
        if (pos_ >= text_.size()) return false;
        if (text_[pos_] == '}') break;
        if (text_[pos_] != ',') return false;
        ++pos_;
        skip();
      }
      ++pos_;
    }
    // The tag is taken after the values, so inner objects are numbered before the outer one:
    // {"a":{"b":1}} becomes [[[1,1],2],[["b"],["a"]]].
    out_.append(std::to_string(shapes.tag(node)));
    out_.push_back(']');
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string& out_;
};

template <typename Run>
std::optional<std::string> shaped(std::string_view text, Run run) {
  std::string out;
  // Only a starting size; the string grows when the shaped text needs more.
  out.reserve(text.size() / 2 + 4096);
  out.push_back('[');
  Shaper shaper(text, out);
  if (!run(shaper)) return std::nullopt;
  out.push_back(',');
  shaper.shapes.write(out);
  out.push_back(']');
  return out;
}

// Reads the tag from the last element, then rebuilds the values before it. Tag 0 gives an array;
// tag 2 gives an object with the keys in shapes[1].
OrderedJson unshape(const OrderedJson& value, const OrderedJson& shapes) {
  if (!value.is_array()) return value;
  if (value.empty() || !value.back().is_number_unsigned())
    throw std::runtime_error("shaped value without its tag");
  std::size_t tag = value.back().get<std::size_t>();
  std::size_t n = value.size() - 1;
  if (tag == 0) {
    OrderedJson out = OrderedJson::array();
    for (std::size_t i = 0; i < n; ++i) out.push_back(unshape(value[i], shapes));
    return out;
  }
  const OrderedJson& keys = shapes.at(tag - 1);
  if (!keys.is_array() || keys.size() != n) throw std::runtime_error("shape and values differ in length");
  OrderedJson out = OrderedJson::object();
  // With a repeated key the later value replaces the earlier one, and the key keeps its first
  // place.
  for (std::size_t i = 0; i < n; ++i) out[keys[i].get<std::string>()] = unshape(value[i], shapes);
  return out;
}

}  // namespace

OrderedJson unshape_json(std::string_view shaped) {
  OrderedJson whole = OrderedJson::parse(shaped);
  // The outer pair is plain JSON without a tag of its own, so it is checked here and not in
  // unshape().
  if (!whole.is_array() || whole.size() != 2 || !whole[1].is_array())
    throw std::runtime_error("no shaped text");
  return unshape(whole[0], whole[1]);
}

std::optional<std::string> shape_json(std::string_view json) {
  return shaped(json, [](Shaper& s) { return s.document(); });
}

std::optional<std::string> shape_json_elements(std::string_view elements) {
  return shaped(elements, [](Shaper& s) { return s.elements(); });
}

}  // namespace trevanto::app
