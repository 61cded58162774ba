#pragma once
// The one way an object tells work it posted for later whether it still
// exists: it holds a Liveness, the work holds a Watch taken from it, and
// the work asks the watch before touching the object. Taking a watch and
// asking it are safe from any thread; the answer only stays true while the
// object cannot go meanwhile, so work asks on the thread that ends the
// object (for windows and web views, the main thread).

#include <memory>

namespace tirvon::core {

class Liveness {
 public:
  class Watch {
   public:
    [[nodiscard]] bool alive() const { return !mark_.expired(); }

   private:
    friend class Liveness;
    explicit Watch(std::weak_ptr<const int> mark) : mark_(std::move(mark)) {}
    std::weak_ptr<const int> mark_;
  };

  Liveness() = default;
  // A copy of an object is another object: it does not share the mark.
  Liveness(const Liveness&) : Liveness() {}
  Liveness& operator=(const Liveness&) { return *this; }

  [[nodiscard]] Watch watch() const { return Watch(mark_); }

 private:
  std::shared_ptr<const int> mark_ = std::make_shared<const int>(0);
};

}  // namespace tirvon::core
