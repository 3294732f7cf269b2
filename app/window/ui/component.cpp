/*
 * Ties a component's life to its owner's: the constructor hands it over, so an owned component
 * must come from new, and the owner's destructor destroys it.
 */
#include "app/window/ui/component.h"

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_) owner_->owned_.emplace_back(this);
}

TComponent::~TComponent() {
  while (!owned_.empty()) {
    std::unique_ptr<TComponent> last = std::move(owned_.back());
    owned_.pop_back();
    last->owner_ = nullptr;
  }
}
