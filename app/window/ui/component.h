// The base of everything the window layer creates: components that own the
// components created with them as owner, and are destroyed with it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TObject {
 public:
  virtual ~TObject() = default;
  // The class's name; a form's resource is found by it.
  virtual const char* ClassName() const { return "TObject"; }
};

// An event handler: the component that raised the event is the sender.
using TNotifyEvent = std::function<void(TObject* sender)>;

class TComponent : public TObject {
 public:
  // The owner, when given, takes the new component over.
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const char* ClassName() const override { return "TComponent"; }
  TComponent* Owner() const { return owner_; }

  std::string Name;

 private:
  TComponent* owner_;
  // Destroyed last created first.
  std::vector<std::unique_ptr<TComponent>> owned_;
};
