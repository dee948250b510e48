/*
 * Looks a call up by name and runs its body on another thread: Sync bodies in order on one command
 * thread, Async bodies on a pool. dispatch_command moves the call into a job, run_body turns the
 * body's answer or exception into a resolve or reject, and a count of pending calls lets drain()
 * wait for the end. The command map has no lock, so registration must be finished before other
 * threads send calls. The argument readers throw Error on bad input, which run_body rejects like a
 * failure of the body itself.
 */
#include "app/dispatcher.h"

#include <algorithm>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "app/error_log.h"

namespace trevanto::app {

namespace {

struct Command {
  Mode mode;
  Body body;
  std::string log_tag;
  std::string failure_prefix;
};

// hardware_concurrency() may return 0 when the count is unknown; the clamp makes that 4 threads,
// while 8 stays 8 and 64 becomes 16.
std::size_t pool_size() {
  unsigned n = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(n, 4, 16);
}

}  // namespace

struct Dispatcher::Impl {
  std::map<std::string, Command, std::less<>> commands;

  // Command thread for synchronous calls.
  std::mutex queue_mutex;
  std::condition_variable queue_cv;
  std::deque<std::function<void()>> queue;
  // Set once by the destructor under queue_mutex; jobs still in the queue are run before the
  // thread ends.
  bool stopping = false;
  std::thread command_thread;

  // The pool is built on the first get_pool(), so its threads exist only once an Async command or
  // blocking_pool() asks for them.
  std::once_flag pool_once;
  std::unique_ptr<asio::thread_pool> pool;

  // Calls not yet answered, for drain().
  std::mutex pending_mutex;
  std::condition_variable pending_cv;
  std::size_t pending = 0;

  void command_loop() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(queue_mutex);
        queue_cv.wait(lock, [&] { return stopping || !queue.empty(); });
        // An empty queue after the wait means that stopping is set; with jobs left, the loop goes
        // on until they have run.
        if (queue.empty()) return;
        // The job is taken out and the lock released before it runs, so calls can be queued
        // meanwhile, even by the job itself.
        job = std::move(queue.front());
        queue.pop_front();
      }
      job();
    }
  }

  asio::thread_pool& get_pool() {
    std::call_once(pool_once, [&] { pool = std::make_unique<asio::thread_pool>(pool_size()); });
    return *pool;
  }

  // Called before the job is queued, so drain() cannot see zero while a call is on its way to its
  // thread.
  void begin() {
    std::lock_guard lock(pending_mutex);
    ++pending;
  }
  void end() {
    std::lock_guard lock(pending_mutex);
    if (--pending == 0) pending_cv.notify_all();
  }
};

namespace {

// The answer to a failed body: written to the log under the command's tag, then rejected.
void reject_with(const Command& command, Call& call, std::string text) {
  if (!command.log_tag.empty()) app_log(command.log_tag, text);
  // The text is moved away here, so logging has to come first.
  call.reply->reject(std::move(text));
}

// The text of an Error passes unchanged; other exceptions get the command's prefix or, without
// one, the internal-error text. That last case is logged under "dispatch", so it reaches the log
// even when the command has no tag.
void run_body(const Command& command, Call& call) {
  try {
    Answer answer = command.body(call);
    // A body that answered through open_list returns given(); resolving here as well would answer
    // the call twice.
    if (!answer.is_given()) call.reply->resolve(answer.take());
  } catch (const Error& error) {
    reject_with(command, call, error.text());
  } catch (const std::exception& error) {
    if (!command.failure_prefix.empty())
      return reject_with(command, call, command.failure_prefix + error.what());
    std::string text = fmt::format("Interner Fehler bei {}: {}", call.name, error.what());
    app_log("dispatch", text);
    call.reply->reject(std::move(text));
  } catch (...) {
    if (!command.failure_prefix.empty())
      return reject_with(command, call, command.failure_prefix + "unbekannter Fehler");
    std::string text = fmt::format("Interner Fehler bei {}", call.name);
    app_log("dispatch", text);
    call.reply->reject(std::move(text));
  }
}

}  // namespace

Dispatcher::Dispatcher() : impl_(std::make_unique<Impl>()) {
  impl_->command_thread = std::thread([this] { impl_->command_loop(); });
}

// The command thread is joined first, because a job left in its queue may still create the pool or
// post to it. Only then is the pool read and joined, which lets its tasks finish while the Impl
// they use still exists.
Dispatcher::~Dispatcher() {
  {
    std::lock_guard lock(impl_->queue_mutex);
    // Set under the mutex, so the command thread cannot test the old value and then sleep through
    // the notify.
    impl_->stopping = true;
  }
  impl_->queue_cv.notify_all();
  if (impl_->command_thread.joinable()) impl_->command_thread.join();
  if (impl_->pool) impl_->pool->join();
}

void Dispatcher::add(std::string name, Mode mode, Body body, std::string log_tag,
                     std::string failure_prefix) {
  if (impl_->commands.contains(name)) throw Error(fmt::format("command {} registered twice", name));
  impl_->commands.emplace(std::move(name),
                          Command{mode, std::move(body), std::move(log_tag), std::move(failure_prefix)});
}

bool Dispatcher::handles(std::string_view name) const {
  return impl_->commands.find(name) != impl_->commands.end();
}

std::vector<std::string> Dispatcher::names() const {
  std::vector<std::string> out;
  for (const auto& [name, command] : impl_->commands) out.push_back(name);
  return out;
}

bool Dispatcher::dispatch_command(Call call) {
  // Command names are 9 to 33 bytes long; anything else is not looked up at all.
  if (call.name.size() < 9 || call.name.size() > 33) return false;
  auto it = impl_->commands.find(call.name);
  if (it == impl_->commands.end()) return false;
  if (call.args.is_null()) call.args = Json::object();
  // A std::map does not move its entries and none is removed here, so the pointer stays valid
  // while the job waits.
  const Command* command = &it->second;
  impl_->begin();
  // The job owns the call from here on; it is mutable because the body receives a non-const Call.
  auto job = [this, command, call = std::move(call)]() mutable {
    run_body(*command, call);
    impl_->end();
  };
  if (command->mode == Mode::Async) {
    asio::post(impl_->get_pool(), std::move(job));
  } else {
    {
      std::lock_guard lock(impl_->queue_mutex);
      impl_->queue.push_back(std::move(job));
    }
    impl_->queue_cv.notify_one();
  }
  return true;
}

// Work posted here directly is not in the pending count: drain() does not wait for it, the
// destructor's join does.
asio::thread_pool& Dispatcher::blocking_pool() { return impl_->get_pool(); }

// Not for use inside a command body: the body's own call stays pending until it returns, so the
// wait would not end.
void Dispatcher::drain() {
  std::unique_lock lock(impl_->pending_mutex);
  impl_->pending_cv.wait(lock, [&] { return impl_->pending == 0; });
}

std::string command_not_found_text(std::string_view name) {
  return fmt::format("command {} not found", name);
}

// ---- argument readers ----

void invalid_args(const Call& call, std::string_view key, std::string_view reason) {
  throw Error(fmt::format("invalid args `{}` for command `{}`: {}", key, call.name, reason));
}

namespace {

const Json* find_key(const Call& call, std::string_view key) {
  if (!call.args.is_object()) return nullptr;
  auto it = call.args.find(key);
  return it == call.args.end() ? nullptr : &*it;
}

// An explicit null counts as missing. invalid_args does not return, so the dereference is reached
// only with a value.
const Json& required(const Call& call, std::string_view key) {
  const Json* value = find_key(call, key);
  if (!value || value->is_null())
    invalid_args(call, key, fmt::format("command {} missing required key {}", call.name, key));
  return *value;
}

// Present and not null, or nullptr.
const Json* optional_value(const Call& call, std::string_view key) {
  const Json* value = find_key(call, key);
  return (!value || value->is_null()) ? nullptr : value;
}

[[noreturn]] void wrong_type(const Call& call, std::string_view key, const Json& value,
                             std::string_view expected) {
  invalid_args(call, key, fmt::format("invalid type: {}, expected {}", value.type_name(), expected));
}

std::string read_text(const Call& call, std::string_view key, const Json& value) {
  if (!value.is_string()) wrong_type(call, key, value, "a string");
  return value.get<std::string>();
}

bool read_flag(const Call& call, std::string_view key, const Json& value) {
  if (!value.is_boolean()) wrong_type(call, key, value, "a boolean");
  return value.get<bool>();
}

// One wrong item fails the whole list: ["a", 3] gives "invalid type: number, expected a string",
// naming the item's type.
std::vector<std::string> read_text_list(const Call& call, std::string_view key, const Json& value) {
  if (!value.is_array()) wrong_type(call, key, value, "a sequence");
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const Json& item : value) {
    if (!item.is_string()) wrong_type(call, key, item, "a string");
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace

std::string arg_text(const Call& call, std::string_view key) {
  return read_text(call, key, required(call, key));
}

// Absent and null both give nullopt, but a value of the wrong type still throws, so it is not
// mistaken for a missing one.
std::optional<std::string> arg_text_opt(const Call& call, std::string_view key) {
  const Json* value = optional_value(call, key);
  if (!value) return std::nullopt;
  return read_text(call, key, *value);
}

bool arg_flag(const Call& call, std::string_view key) { return read_flag(call, key, required(call, key)); }

std::optional<bool> arg_flag_opt(const Call& call, std::string_view key) {
  const Json* value = optional_value(call, key);
  if (!value) return std::nullopt;
  return read_flag(call, key, *value);
}

std::vector<std::string> arg_text_list(const Call& call, std::string_view key) {
  return read_text_list(call, key, required(call, key));
}

// An empty array gives an empty list, which stays distinct from nullopt for an absent key.
std::optional<std::vector<std::string>> arg_text_list_opt(const Call& call, std::string_view key) {
  const Json* value = optional_value(call, key);
  if (!value) return std::nullopt;
  return read_text_list(call, key, *value);
}

// Integers pass too: 3 is read as 3.0.
double arg_number(const Call& call, std::string_view key) {
  const Json& value = required(call, key);
  if (!value.is_number()) wrong_type(call, key, value, "f64");
  return value.get<double>();
}

// The JSON value holds an integer as unsigned or signed, and both are accepted if not negative: 7
// passes, -1 fails by value, 7.5 fails by type.
std::uint64_t arg_tab_id(const Call& call, std::string_view key) {
  const Json& value = required(call, key);
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (!value.is_number_integer()) wrong_type(call, key, value, "u64");
  if (value.get<std::int64_t>() < 0) invalid_args(call, key, "invalid value: negative integer, expected u64");
  return static_cast<std::uint64_t>(value.get<std::int64_t>());
}

std::optional<std::int64_t> arg_int_opt(const Call& call, std::string_view key) {
  const Json* value = optional_value(call, key);
  if (!value) return std::nullopt;
  if (value->is_number_unsigned()) {
    // Checked before the cast, which would turn a large value negative: 9223372036854775807
    // passes, 9223372036854775808 is out of range.
    auto n = value->get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(INT64_MAX))
      invalid_args(call, key, "invalid value: integer out of range, expected i64");
    return static_cast<std::int64_t>(n);
  }
  if (!value->is_number_integer()) wrong_type(call, key, *value, "i64");
  return value->get<std::int64_t>();
}

// The reference points into call.args, so it must not outlive the call.
const Json& arg_record(const Call& call, std::string_view key) {
  const Json& value = required(call, key);
  if (!value.is_object()) wrong_type(call, key, value, "a map");
  return value;
}

bool takes_list_parts(const Call& call) { return call.reply && call.reply->takes_list_parts(); }

// ---- waiting for one call ----

namespace {

// Hands the answer to a waiting thread through a future. It keeps the base class's refusal of list
// parts, so the body has to answer with its full JSON text.
class PromiseReply : public Reply {
 public:
  void resolve(std::string json_text) override { promise_.set_value({true, true, std::move(json_text)}); }
  void reject(std::string error_text) override { promise_.set_value({true, false, std::move(error_text)}); }
  std::future<Outcome> future() { return promise_.get_future(); }

 private:
  std::promise<Outcome> promise_;
};

}  // namespace

// Not for use in a Sync body to run another Sync command: the new job would queue behind the very
// one that waits for it.
Outcome call_and_wait(Dispatcher& dispatcher, AppHandle& app, std::string name, Json args) {
  auto reply = std::make_shared<PromiseReply>();
  auto future = reply->future();
  Call call;
  call.name = std::move(name);
  // Serialised before args is moved from in the next step.
  call.args_text = dump_json(args);
  call.args = std::move(args);
  call.app = &app;
  call.reply = reply;
  std::string name_copy = call.name;
  if (!dispatcher.dispatch_command(std::move(call))) return {false, false, command_not_found_text(name_copy)};
  return future.get();
}

}  // namespace trevanto::app
