#include "browser/script_answers.h"

#include <fmt/format.h>

#include "util/strict_json.h"
#include "util/utf8_text.h"

namespace trevanto::browser {

namespace {

// The wrapper around a script body. Every name it declares is local to the outer function, so the page
// keeps nothing; the restore only puts the title back while one of this request's chunks still shows.
constexpr std::string_view kTemplateHead = R"JS((async () => {
  const __origTitle = String(document.title || '').startsWith('__TRVN_') ? '' : document.title;
  const __toBase64Utf8 = (text) => {
    if (typeof TextEncoder !== 'undefined') {
      const bytes = new TextEncoder().encode(text);
      let binary = '';
      for (let i = 0; i < bytes.length; i += 0x8000) {
        binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      }
      return btoa(binary);
    }
    return btoa(unescape(encodeURIComponent(text)));
  };
  const __send = (payload) => {
    const encoded = 'b:' + __toBase64Utf8(JSON.stringify(payload));
    const total = Math.max(1, Math.ceil(encoded.length / 800));
    const prefix = '__TRVN_MACRO_RES__:' + )JS";

constexpr std::string_view kTemplateMiddle = R"JS( + ':';
    const show = (index) => {
      document.title = prefix + index + ':' + total + ':' + encoded.slice(index * 800, (index + 1) * 800);
      if (index + 1 < total) {
        setTimeout(() => show(index + 1), 35);
      } else {
        setTimeout(() => {
          if (String(document.title || '').startsWith(prefix)) document.title = __origTitle;
        }, 50);
      }
    };
    show(0);
  };
  const __errorText = (error) => {
    try {
      if (error && typeof error.message === 'string' && error.message !== '') return error.message;
      return String(error);
    } catch (_) {
      return 'Unbekannter JavaScript-Fehler';
    }
  };
  let __val;
  try {
    const __fn = async () => {
)JS";

constexpr std::string_view kTemplateTail = R"JS(
    };
    __val = await __fn();
  } catch (__err) {
    __send({ ok: false, error: __errorText(__err) });
    return;
  }
  try {
    __send({ ok: true, value: __val === undefined ? null : __val });
  } catch (__err) {
    __send({ ok: false, error: __errorText(__err) });
  }
})();
)JS";

int base64_digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_base64_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::variant<std::string, ScriptFailure> require_utf8(std::string bytes) {
  auto prefix = util::valid_utf8_prefix(bytes);
  if (prefix.valid == bytes.size()) return bytes;
  return ScriptFailure{fmt::format("Ungültige UTF-8-Antwort aus dem Browser: {}",
                                   prefix.invalid
                                       ? fmt::format("invalid utf-8 sequence at byte {}", prefix.valid)
                                       : fmt::format("incomplete utf-8 sequence at byte {}", prefix.valid))};
}

}  // namespace

std::string build_page_script(std::uint64_t request_id, std::string_view body) {
  std::string script;
  script.reserve(kTemplateHead.size() + kTemplateMiddle.size() + kTemplateTail.size() + body.size() + 24);
  script += kTemplateHead;
  script += json_string(std::to_string(request_id));
  script += kTemplateMiddle;
  script += body;
  script += kTemplateTail;
  return script;
}

std::variant<std::string, ScriptFailure> decode_base64_answer(std::string_view text) {
  std::string compact;
  compact.reserve(text.size());
  for (char c : text)
    if (!is_base64_space(c)) compact.push_back(c);
  if (compact.size() % 4 != 0)
    return ScriptFailure{fmt::format("Ungültige Base64-Länge aus dem Browser ({} Zeichen).", compact.size())};
  static constexpr std::string_view kBadCharacter = "Ungültiges Base64-Zeichen in Browser-Antwort.";
  std::string bytes;
  bytes.reserve(compact.size() / 4 * 3);
  for (std::size_t i = 0; i < compact.size(); i += 4) {
    int a = base64_digit(compact[i]);
    int b = base64_digit(compact[i + 1]);
    if (a < 0 || b < 0) return ScriptFailure{std::string(kBadCharacter)};
    bytes.push_back(static_cast<char>((a << 2) | (b >> 4)));
    if (compact[i + 2] == '=') continue;
    int c = base64_digit(compact[i + 2]);
    if (c < 0) return ScriptFailure{std::string(kBadCharacter)};
    bytes.push_back(static_cast<char>(((b & 15) << 4) | (c >> 2)));
    if (compact[i + 3] == '=') continue;
    int d = base64_digit(compact[i + 3]);
    if (d < 0) return ScriptFailure{std::string(kBadCharacter)};
    bytes.push_back(static_cast<char>(((c & 3) << 6) | d));
  }
  return require_utf8(std::move(bytes));
}

std::string percent_decode_bytes(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_digit(text[i + 1]);
      int low = hex_digit(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes.push_back(static_cast<char>((high << 4) | low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  return bytes;
}

std::variant<std::string, ScriptFailure> percent_decode_utf8(std::string_view text) {
  return require_utf8(percent_decode_bytes(text));
}

std::variant<std::string, ScriptFailure> decode_script_answer(std::string_view joined) {
  if (joined.size() < 2) return std::string(joined);
  if (joined.starts_with("b:")) return decode_base64_answer(joined.substr(2));
  if (joined.starts_with("u:")) return percent_decode_utf8(joined.substr(2));
  return std::string(joined);
}

ScriptOutcome interpret_script_answer(std::string_view decoded) {
  std::string error;
  // Deep enough for any page answer; bounded so that a hostile page cannot exhaust the stack.
  auto node = util::parse_strict_json(decoded, &error, 512);
  if (!node)
    return ScriptFailure{fmt::format("Antwort aus dem Browser konnte nicht geparst werden: {}", error)};
  static constexpr std::string_view kUnknown = "Unbekannter JavaScript-Fehler";
  if (node->kind != util::JsonNode::Kind::Object)
    return ScriptFailure{fmt::format("Browser-Skriptfehler: {}", kUnknown)};
  const util::JsonNode* ok = node->find("ok");
  if (ok && ok->kind == util::JsonNode::Kind::Bool && ok->boolean) {
    const util::JsonNode* value = node->find("value");
    return value ? util::to_json(*value) : Json(nullptr);
  }
  const util::JsonNode* message = node->find("error");
  if (message && message->kind == util::JsonNode::Kind::String)
    return ScriptFailure{fmt::format("Browser-Skriptfehler: {}", message->text)};
  return ScriptFailure{fmt::format("Browser-Skriptfehler: {}", kUnknown)};
}

ScriptOutcome script_outcome_from_joined(std::string_view joined) {
  auto decoded = decode_script_answer(joined);
  if (auto* failure = std::get_if<ScriptFailure>(&decoded)) return *failure;
  return interpret_script_answer(std::get<std::string>(decoded));
}

}  // namespace trevanto::browser
