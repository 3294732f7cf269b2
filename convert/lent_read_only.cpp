/*
 * Clears a file's read-only bit for one step and sets it again, with lent_ as the only record of
 * an open loan. Lend comes before the step; Done or GiveBack closes the loan after it.
 */
#include "convert/lent_read_only.h"

#include "platform/os.h"

bool LentReadOnly::Needed(uint32_t attributes) {
  return (attributes & os::kAttrReadOnly) && os::CurrentOs().ReplaceRefusesReadOnly();
}

bool LentReadOnly::Lend(std::string* err) {
  if (!Needed(attributes_)) return true;
  const uint32_t without = attributes_ & ~static_cast<uint32_t>(os::kAttrReadOnly);
  lent_ = os::CurrentOs().SetAttributes(path_, without, err);
  return lent_;
}

bool LentReadOnly::GiveBack(std::string* err) {
  if (!lent_) return true;
  // Cleared before the call, so that the destructor does not try again after a failure.
  lent_ = false;
  return os::CurrentOs().SetAttributes(path_, attributes_, err);
}

bool ReturnReadOnly(const char* path, std::string* err) {
  uint32_t attributes = 0;
  if (!os::CurrentOs().GetAttributes(path, &attributes, err)) return false;
  // The bit is added to the attributes just read, which keeps the others.
  return (attributes & os::kAttrReadOnly) ||
         os::CurrentOs().SetAttributes(path, attributes | os::kAttrReadOnly, err);
}

Reason ReadOnlyLostOnTheWay(Subject subject, const char* path, const std::string& step_err,
                            const std::string& attr_err) {
  Reason lost(Problem::kReadOnlyLost, subject, path);
  lost.after = Outcome::kFailed;
  lost.system = attr_err;
  lost.causes.push_back(Reason::System(step_err));
  return lost;
}
