#include "app/folder_queue.h"

#include <algorithm>
#include <utility>

static_assert(sizeof(WalkResult) == 21 * sizeof(int),
              "a field added to WalkResult is added by its operator+= too");

// One line of the log, held back.
struct FolderQueue::Line {
  enum class Kind { kRoot, kSong, kSongFailed, kNote, kMessage } kind;
  std::string path;
  Reason reason;
  WalkNote note{};
  UserMessage message = UserMessage::kNoName;
};

// The drop level's lines between two folders, or one folder's.
struct FolderQueue::Slot {
  int collection = 0;
  bool folder = false;
  std::string key;
  Work work;
  std::vector<Line> lines;
  WalkResult result;
  bool done = false;
  bool streaming = false;  // first of those not let out: its lines go out as they come
};

// What the walk reports, kept as lines (or let out at once where the folder
// is the first not yet done); the calls that cannot wait go through at once,
// one thread at a time.
class FolderQueue::Held final : public WalkEvents {
 public:
  // `drop`: the drop level's, whose slot only the adding thread touches.
  Held(FolderQueue& queue, Slot* slot, bool drop) : queue_(queue), slot_(slot), drop_(drop) {}
  void set_slot(Slot* slot) { slot_ = slot; }

  void CollectionFolder(const char* path) override { Keep(Make(Line::Kind::kRoot, path)); }
  void SongFile(const char* path) override { Keep(Make(Line::Kind::kSong, path)); }
  void SongFileFailed(const char* path, const Reason& reason) override {
    Line line = Make(Line::Kind::kSongFailed, path);
    line.reason = reason;
    Keep(std::move(line));
  }
  void Note(const WalkNote& note) override {
    Line line = Make(Line::Kind::kNote, "");
    line.note = note;
    Keep(std::move(line));
  }
  void Message(UserMessage message, const char* item_path) override {
    Line line = Make(Line::Kind::kMessage, item_path);
    line.message = message;
    Keep(std::move(line));
  }
  bool CleanUpWanted() override {
    std::lock_guard<std::mutex> lock(queue_.live_);
    return queue_.events_.CleanUpWanted();
  }
  void DecoderStarted(const char* folder) override {
    std::lock_guard<std::mutex> lock(queue_.live_);
    queue_.events_.DecoderStarted(folder);
  }
  void DecoderEnded(const char* folder, bool ok) override {
    std::lock_guard<std::mutex> lock(queue_.live_);
    queue_.events_.DecoderEnded(folder, ok);
  }

 private:
  static Line Make(Line::Kind kind, const char* path) {
    return Line{kind, path, Reason(), WalkNote{}, UserMessage::kNoName};
  }
  void Keep(Line line) {
    if (drop_) return slot_->lines.push_back(std::move(line));
    queue_.Keep(slot_, std::move(line));
  }

  FolderQueue& queue_;
  Slot* slot_;
  const bool drop_;
};

FolderQueue::FolderQueue(int jobs, WalkEvents& events)
    : jobs_(static_cast<size_t>(std::max(1, jobs))),
      // Room for the folders behind a slow one to go on while it runs.
      window_(4 * jobs_ + 4),
      events_(events),
      open_slot_(new Slot),
      drop_(new Held(*this, open_slot_.get(), true)) {}

FolderQueue::~FolderQueue() { Finish(); }

WalkEvents& FolderQueue::events() { return *drop_; }

void FolderQueue::CloseOpenSlot() {
  if (open_slot_->lines.empty()) return;
  const int collection = open_slot_->collection;
  open_slot_->done = true;
  slots_.push_back(std::move(open_slot_));
  open_slot_.reset(new Slot);
  open_slot_->collection = collection;
  drop_->set_slot(open_slot_.get());
}

void FolderQueue::BeginCollection() {
  std::lock_guard<std::mutex> lock(mutex_);
  CloseOpenSlot();
  open_slot_->collection = ++collection_;
}

void FolderQueue::Add(const std::string& key, Work work) {
  std::unique_lock<std::mutex> lock(mutex_);
  ReleaseUntil(lock, [&] { return folders_ < window_ && keys_.count(key) == 0; });
  CloseOpenSlot();
  std::unique_ptr<Slot> slot(new Slot);
  slot->collection = collection_;
  slot->folder = true;
  slot->key = key;
  slot->work = std::move(work);
  pending_.push_back(slot.get());
  keys_.insert(key);
  ++folders_;
  slots_.push_back(std::move(slot));
  // A thread more only while every one is busy.
  if (idle_ < pending_.size() && threads_.size() < jobs_)
    threads_.emplace_back(&FolderQueue::Worker, this);
  work_ready_.notify_one();
}

WalkResult FolderQueue::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (finished_) return total_;
  finished_ = true;
  CloseOpenSlot();
  ReleaseUntil(lock, [&] { return slots_.empty(); });
  closing_ = true;
  work_ready_.notify_all();
  lock.unlock();
  for (std::thread& thread : threads_) thread.join();
  return total_;
}

void FolderQueue::ReleaseUntil(std::unique_lock<std::mutex>& lock,
                               const std::function<bool()>& ready) {
  for (;;) {
    std::vector<std::unique_ptr<Slot>> out;
    while (!slots_.empty() && slots_.front()->done) {
      if (slots_.front()->folder) --folders_;
      out.push_back(std::move(slots_.front()));
      slots_.pop_front();
    }
    if (out.empty()) {
      // Every folder before it is out: the first one's lines need not wait.
      StreamFront();
      if (ready()) return;
      slot_done_.wait(lock);
      continue;
    }
    // Only this thread adds and lets out slots: the lines need no lock of the queue.
    lock.unlock();
    {
      std::lock_guard<std::mutex> live(live_);
      for (const std::unique_ptr<Slot>& slot : out) {
        for (const Line& line : slot->lines) Emit(line, slot->collection);
        total_ += slot->result;
      }
    }
    out.clear();
    lock.lock();
  }
}

void FolderQueue::StreamFront() {
  if (slots_.empty() || slots_.front()->streaming) return;
  Slot& front = *slots_.front();
  std::lock_guard<std::mutex> live(live_);
  for (const Line& line : front.lines) Emit(line, front.collection);
  front.lines.clear();
  front.streaming = true;
}

void FolderQueue::Keep(Slot* slot, Line line) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!slot->streaming) return slot->lines.push_back(std::move(line));
  std::lock_guard<std::mutex> live(live_);
  Emit(line, slot->collection);
}

void FolderQueue::Emit(const Line& line, int collection) {
  switch (line.kind) {
    case Line::Kind::kRoot:
      // Once per collection folder, whichever folder's line came first.
      if (rooted_ == collection) break;
      rooted_ = collection;
      events_.CollectionFolder(line.path.c_str());
      break;
    case Line::Kind::kSong:
      events_.SongFile(line.path.c_str());
      break;
    case Line::Kind::kSongFailed:
      events_.SongFileFailed(line.path.c_str(), line.reason);
      break;
    case Line::Kind::kNote:
      events_.Note(line.note);
      break;
    case Line::Kind::kMessage:
      events_.Message(line.message, line.path.c_str());
      break;
  }
}

void FolderQueue::Worker() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idle_;
    work_ready_.wait(lock, [&] { return closing_ || !pending_.empty(); });
    --idle_;
    if (pending_.empty()) return;
    Slot* slot = pending_.front();
    pending_.pop_front();
    lock.unlock();
    {
      Held held(*this, slot, false);
      slot->work(held, &slot->result);
      slot->work = nullptr;
    }
    lock.lock();
    keys_.erase(keys_.find(slot->key));
    slot->done = true;
    slot_done_.notify_one();
  }
}
