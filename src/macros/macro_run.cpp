/*
 * Runs a script against the active database inside one transaction and turns the outcome into the
 * command's answer. run_macro_blocking copies the settings under the state's lock and lets go of
 * it before execute_macro starts, so a long script doesn't hold it. execute_macro opens a
 * connection for the run, lets the engine work on a shared MacroContext and then commits or rolls
 * back. The context owns that connection, so the raw handle used for the final statements is valid
 * only while the context lives. Errors during a run travel inside the result; errors before it
 * come back as text, which the command throws.
 */
#include "macros/macro_run.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "app/error_log.h"
#include "db/database_files.h"
#include "db/description_index.h"

namespace trevanto::macros {

namespace {

using Clock = std::chrono::steady_clock;

// SQLite leaves the handle null when it can't allocate one, and then there is no connection to ask
// for a message.
std::string connection_message(sqlite3* db) {
  return db ? std::string(sqlite3_errmsg(db)) : std::string("out of memory");
}

// Runs one statement batch; the database's message on failure.
std::optional<std::string> exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return std::nullopt;
  std::string text = message ? message : connection_message(db);
  // SQLite allocates the message, so it is freed with SQLite's own function once copied; freeing
  // null does nothing.
  sqlite3_free(message);
  return text;
}

std::uint64_t elapsed_ms(Clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// For failures before a context exists, so the result carries no output and no error line.
MacroRunResult failed(bool dry_run, std::string error, Clock::time_point start) {
  MacroRunResult result;
  result.dry_run = dry_run;
  result.error = std::move(error);
  result.duration_ms = elapsed_ms(start);
  return result;
}

std::optional<sqlite::Connection> open_run_connection(const std::string& path, std::string& error) {
  std::string name = db::sqlite_file_name(path);
  // SQLite reads the name as a C string and would stop at the first NUL, opening a different file
  // than the one named.
  if (name.find('\0') != std::string::npos) {
    error = "Pfad enthält ein NUL-Zeichen";
    return std::nullopt;
  }
  sqlite3* handle = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(name.c_str(), &handle, flags, nullptr);
  // Takes ownership before the code is checked, because SQLite can hand out a handle even when
  // opening fails, and that handle must be closed too. The message below is read while it is still
  // open.
  sqlite::Connection connection(handle);
  if (rc != SQLITE_OK) {
    error = connection_message(handle);
    return std::nullopt;
  }
  return connection;
}

}  // namespace

// The limits themselves are allowed: 90.0 passes as a latitude, 90.1 doesn't. The finite test is
// needed because NaN compares false with everything and would slip past the range test.
std::optional<HomeCoords> home_coords_from_settings(std::optional<double> lat, std::optional<double> lon) {
  if (!lat || !lon) return std::nullopt;
  if (!std::isfinite(*lat) || !std::isfinite(*lon)) return std::nullopt;
  if (std::fabs(*lat) > 90.0 || std::fabs(*lon) > 180.0) return std::nullopt;
  return HomeCoords{*lat, *lon};
}

MacroRunResult execute_macro(const MacroRunInputs& inputs, const MacroRunEnvironment& environment) {
  auto start = Clock::now();
  std::string open_error;
  auto connection = open_run_connection(environment.db_path, open_error);
  if (!connection)
    return failed(inputs.dry_run, fmt::format("Datenbank konnte nicht geöffnet werden: {}", open_error),
                  start);
  sqlite3* db = connection->get();
  // Has to come before BEGIN, since SQLite ignores a change of foreign_keys inside a transaction.
  // The timeout lets a statement wait up to five seconds for another connection's lock.
  exec(db, "PRAGMA foreign_keys = ON; PRAGMA busy_timeout = 5000;");
  // A deferred transaction takes no lock until the first statement reads or writes.
  if (auto error = exec(db, "BEGIN DEFERRED;"))
    return failed(inputs.dry_run, fmt::format("Transaktion konnte nicht gestartet werden: {}", *error),
                  start);

  // The connection moves into the context, so from here on db is only borrowed.
  auto context = std::make_shared<MacroContext>(inputs.filtered_codes, inputs.selected_codes,
                                                environment.saved_filters, std::move(*connection));
  std::optional<ScriptFailure> failure;
  {
    Engine engine(environment.limits);
    engine.set_print_hook([context](std::string_view text) { append_output_line(*context, text); });
    engine.set_debug_hook([context](std::string_view text, int line) {
      // A line number of zero or below means the position isn't known, and the text goes out
      // without the prefix.
      append_output_line(*context, line > 0 ? fmt::format("[Zeile {}] {}", line, text) : std::string(text));
    });
    RunCaptures captures;
    captures.context = context;
    captures.home = environment.home;
    captures.dialog = environment.dialog;
    captures.dry_run = inputs.dry_run;
    captures.browser = environment.browser;
    captures.allow_browser_control = inputs.allow_browser_control;
    captures.sleeper = environment.sleeper;
    register_script_functions(engine, captures);
    if (environment.extra_functions) environment.extra_functions(engine, captures);
    failure = engine.run(inputs.code);
  }  // the engine and every registered function let go of the context here

  MacroRunResult result;
  result.dry_run = inputs.dry_run;
  if (failure) {
    // Undoes the script's database changes, but the lines it printed stay in the context and are
    // still reported.
    exec(db, "ROLLBACK;");
    result.error = std::move(failure->message);
    result.error_line = failure->line;
  } else if (inputs.dry_run) {
    exec(db, "ROLLBACK;");
    result.success = true;
  } else {
    try {
      // Runs inside the transaction, so the index entries and the script's changes are committed
      // together. An exception here doesn't fail the run.
      search::flush_description_index(db, false);
    } catch (const std::exception&) {
      // The index catches up on its next flush.
    }
    if (auto error = exec(db, "COMMIT;")) {
      // A failed COMMIT can leave the transaction open, for instance when the database is busy, so
      // it is ended explicitly.
      exec(db, "ROLLBACK;");
      result.error = fmt::format("Transaktion konnte nicht gespeichert werden: {}", *error);
    } else {
      result.success = true;
    }
  }
  result.output = context->output_lines;
  if (result.success) {
    // The sets have already removed duplicates and sorted the codes, so a cache changed three
    // times counts once. A dry run gets here too and reports what it would have changed.
    result.changed_gc_codes.assign(context->changed_codes.begin(), context->changed_codes.end());
    result.deleted_gc_codes.assign(context->deleted_codes.begin(), context->deleted_codes.end());
    result.caches_updated = result.changed_gc_codes.size();
    result.caches_deleted = result.deleted_gc_codes.size();
    if (!context->filter_action.empty()) result.filter_action = context->filter_action;
  }
  result.duration_ms = elapsed_ms(start);
  return result;
}

std::variant<MacroRunResult, std::string> run_macro_blocking(app::AppHandle& app,
                                                             const MacroRunInputs& inputs) {
  app::AppState* state = app::get_app_state(app);
  if (!state) return std::string("state AppState is not managed (command run_macro)");
  MacroRunEnvironment environment;
  std::string db_name;
  {
    // Held only while the values are copied; the early return releases it as well.
    std::lock_guard lock(state->mutex);
    const app::AppRecord& record = state->record;
    if (!record.active_db_path)
      return std::string("Keine aktive Datenbank geöffnet. Bitte zuerst eine Datenbank anlegen oder öffnen.");
    environment.db_path = *record.active_db_path;
    environment.home = home_coords_from_settings(record.config.home_lat, record.config.home_lon);
    db_name = db::database_display_name(*record.active_db_path);
    environment.saved_filters = record.config.saved_filters;
  }
  if (db_name.empty()) db_name = "Macro";
  environment.dialog = make_macro_dialog_bridge(app);
  // Without a factory the browser bridge stays unset, and the run goes ahead without it.
  if (auto* factory = app.states().find<app::MacroBrowserBridgeFactory>(); factory && factory->make)
    environment.browser = factory->make(app, "TRVN_" + db_name);

  MacroRunResult result = execute_macro(inputs, environment);
  if (!result.success && result.error) {
    // With a known line the log entry reads like "Zeile 12: ...", while the result keeps line and
    // text apart.
    std::string message =
        result.error_line ? fmt::format("Zeile {}: {}", *result.error_line, *result.error) : *result.error;
    app::app_log(inputs.dry_run ? "macro.dry_run" : "macro.run", message);
  }
  return result;
}

void register_macro_run_commands(app::Dispatcher& dispatcher) {
  dispatcher.add("run_macro", app::Mode::Async, [](app::Call& call) -> app::Answer {
    MacroRunInputs inputs;
    inputs.code = app::arg_text(call, "code");
    inputs.dry_run = app::arg_flag(call, "dryRun");
    inputs.filtered_codes = app::arg_text_list(call, "filteredGcCodes");
    inputs.selected_codes = app::arg_text_list(call, "selectedGcCodes");
    // A missing flag counts as no permission.
    inputs.allow_browser_control = app::arg_flag_opt(call, "allowBrowserControl").value_or(false);
    std::variant<MacroRunResult, std::string> outcome;
    try {
      // A failed script is a normal result and doesn't throw; only an unexpected exception is
      // logged and passed on here under a new text.
      outcome = run_macro_blocking(*call.app, inputs);
    } catch (const std::exception& error) {
      std::string text = fmt::format("Makro-Task fehlgeschlagen: {}", error.what());
      app::app_log("macro.run", text);
      throw Error(text);
    }
    if (auto* error = std::get_if<std::string>(&outcome)) throw Error(*error);
    return app::RawJson{dump_json(run_result_json(std::get<MacroRunResult>(outcome)))};
  });
}

}  // namespace trevanto::macros
