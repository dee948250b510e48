// Managed states: one value per type, registered once and kept until the process ends.
#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace trevanto::app {

class StateRegistry {
 public:
  // Registers a state; a type that is registered already keeps its first value. Returns the kept value.
  template <typename T>
  T& manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = states_.try_emplace(std::type_index(typeid(T)), std::move(value));
    return *std::static_pointer_cast<T>(it->second);
  }

  // The registered state, or nullptr.
  template <typename T>
  T* find() const {
    std::lock_guard lock(mutex_);
    auto it = states_.find(std::type_index(typeid(T)));
    return it == states_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace trevanto::app
