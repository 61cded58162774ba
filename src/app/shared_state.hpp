#pragma once
// Objects registered once at start-up and read afterwards by the bridge and
// the updater (the environment record, the access scopes): one instance per
// type, shared without copying. Registration happens on the main thread
// before the loop runs; lookups may come from any thread.

#include <any>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

namespace tirvon::app {

// What the process was started with.
struct Environment {
  // The command-line arguments after the program name; the application
  // reads none itself, an update hands them on to the new version.
  std::vector<std::string> arguments;
  // The running program's file name; the update installation names its
  // scheduled task and hand-over file after it.
  std::optional<std::string> executable_name;
};

class SharedState {
 public:
  // Registers `value` for its type; false (and nothing changes) when that
  // type is already registered, since these objects are set once.
  template <typename T>
  bool put(std::shared_ptr<const T> value) {
    std::lock_guard lock(mutex_);
    return values_.emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  // Null when nothing of that type was registered.
  template <typename T>
  [[nodiscard]] std::shared_ptr<const T> get() const {
    std::lock_guard lock(mutex_);
    const auto found = values_.find(std::type_index(typeid(T)));
    if (found == values_.end()) return nullptr;
    return std::any_cast<std::shared_ptr<const T>>(found->second);
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::type_index, std::any> values_;
};

}  // namespace tirvon::app
