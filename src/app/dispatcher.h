// The command dispatcher: every call of the page arrives here by name with a JSON object of arguments.
// Synchronous commands run one after another on the command thread; asynchronous ones on the blocking pool.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_handle.h"
#include "util/error.h"
#include "util/json.h"

namespace asio {
class thread_pool;
}

namespace trevanto::app {

// An answer already serialised (large results are built as text directly).
struct RawJson {
  std::string text;
};

// Where a command writes a list in parts after it has answered with their number (Reply::open_list), so
// the page fetches the first parts while the others are written. Used from any thread.
class ListSink {
 public:
  virtual ~ListSink() = default;
  // Part `index` (below the number the list was opened with), each once, in the page's column form.
  virtual void put(std::size_t index, std::string part) noexcept = 0;
  // Ends the list: the parts not put are lost (the page is told the answer is gone).
  virtual void close() noexcept = 0;
};

// A command's successful answer as JSON text; `given()` when the command already answered (open_list).
class Answer {
 public:
  Answer(const Json& value) : text_(dump_json(value)) {}         // NOLINT: implicit by design
  Answer(const OrderedJson& value) : text_(dump_json(value)) {}  // NOLINT
  Answer(RawJson raw) : text_(std::move(raw.text)) {}            // NOLINT
  static Answer given() {
    Answer answer{RawJson{}};
    answer.given_ = true;
    return answer;
  }
  const std::string& text() const { return text_; }
  std::string take() { return std::move(text_); }
  bool is_given() const { return given_; }

 private:
  std::string text_;
  bool given_ = false;
};

// Answers one call exactly once.
class Reply {
 public:
  virtual ~Reply() = default;
  virtual void resolve(std::string json_text) = 0;
  virtual void reject(std::string error_text) = 0;
  // Whether a command may answer a list in parts (open_list) instead of its JSON text.
  virtual bool takes_list_parts() const { return false; }
  // Answers with a list of `parts` parts that are then written into the sink; none when the call was
  // answered already (the command then writes nothing).
  virtual std::shared_ptr<ListSink> open_list(std::size_t) { return nullptr; }
};

struct Call;
// Whether the call's reply takes a list in parts.
bool takes_list_parts(const Call& call);

struct Call {
  std::string name;
  Json args = Json::object();  // the argument object; null counts as an empty object
  std::string args_text;       // the arguments as the page sent them, for readers that check duplicates
  AppHandle* app = nullptr;
  std::shared_ptr<Reply> reply;
};

enum class Mode { Sync, Async };

// A body returns the answer or throws trevanto::Error with the German text.
using Body = std::function<Answer(Call&)>;

class Dispatcher {
 public:
  Dispatcher();
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Registers a command; a name registered twice throws Error (a wiring fault, found at start-up).
  // `log_tag`, when not empty, is the error-log tag under which a failing body's text is written.
  // `failure_prefix`, when not empty, turns any exception of the body other than Error into an Error
  // with the text `failure_prefix` + its description (e.g. "Import-Task fehlgeschlagen: ").
  void add(std::string name, Mode mode, Body body, std::string log_tag = {}, std::string failure_prefix = {});

  bool handles(std::string_view name) const;
  std::vector<std::string> names() const;

  // Hands the call to its command and returns true; false when the name is not handled (nothing answered).
  bool dispatch_command(Call call);

  // The pool on which asynchronous commands and other blocking work run.
  asio::thread_pool& blocking_pool();

  // Waits until every queued synchronous call and every asynchronous task has ended.
  void drain();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The text with which the platform answers a name that is not handled.
std::string command_not_found_text(std::string_view name);

// ---- argument readers: each throws the invalid-arguments error naming the key and the command ----
[[noreturn]] void invalid_args(const Call& call, std::string_view key, std::string_view reason);

std::string arg_text(const Call& call, std::string_view key);
std::optional<std::string> arg_text_opt(const Call& call, std::string_view key);
bool arg_flag(const Call& call, std::string_view key);
std::optional<bool> arg_flag_opt(const Call& call, std::string_view key);
std::vector<std::string> arg_text_list(const Call& call, std::string_view key);
std::optional<std::vector<std::string>> arg_text_list_opt(const Call& call, std::string_view key);
double arg_number(const Call& call, std::string_view key);
std::uint64_t arg_tab_id(const Call& call, std::string_view key);
std::optional<std::int64_t> arg_int_opt(const Call& call, std::string_view key);
// A record: the JSON object under `key` (the record's own reader then reads its fields).
const Json& arg_record(const Call& call, std::string_view key);

// A managed state; `type_name` names it in the state-not-managed error.
template <typename T>
T& arg_state(const Call& call, std::string_view type_name) {
  T* state = call.app ? call.app->states().find<T>() : nullptr;
  if (!state) throw Error(fmt::format("state {} is not managed (command {})", type_name, call.name));
  return *state;
}

// Runs one call to its end and waits for the answer (tests and the headless runner).
struct Outcome {
  bool handled = false;
  bool ok = false;
  std::string text;  // the answer's JSON text, or the error text
};
Outcome call_and_wait(Dispatcher& dispatcher, AppHandle& app, std::string name, Json args);

}  // namespace trevanto::app
