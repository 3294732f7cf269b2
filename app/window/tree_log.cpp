#include "app/window/tree_log.h"

#include "app/window/Unit1.h"
#include "app/window/ui/dialogs.h"
#include "common/path.h"
#include "common/shown_text.h"
#include "platform/dir_search.h"
#include "platform/os.h"

namespace {

// What the walk will take for song folders in a dropped folder, for the
// progress's count: its folders but ".." and links, nothing hidden or system.
int CountSongFolders(const DroppedItem& item) {
  PathBuffer pattern;
  if (!item.has_name || !pattern.Assign(item.path.c_str()) || !JoinPath(pattern, "*.*")) return 0;
  int count = 0;
  os::DirSearch entries;
  constexpr uint32_t kMask = os::kAttrReadOnly | os::kAttrDirectory | os::kAttrArchive;
  for (bool found = entries.First(pattern.c_str(), kMask); found; found = entries.Next()) {
    const uint32_t kind = entries.attributes();
    if (entries.name().empty() || entries.name() == ".." || !(kind & os::kAttrDirectory) ||
        (kind & os::kAttrReparsePoint))
      continue;
    ++count;
  }
  return count;
}

}  // namespace

TreeLog::TreeLog(TForm1& form, std::vector<DroppedItem> items, const WalkOptions& options,
                 bool clean_up, CollectionNodes* collections)
    : form_(form),
      items_(std::move(items)),
      options_(options),
      clean_up_(clean_up),
      collections_(collections) {}

TreeLog::~TreeLog() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void TreeLog::Start(std::function<void()> queued, std::function<void()> ended) {
  queued_ = std::move(queued);
  ended_ = std::move(ended);
  started_ = painted_ = std::chrono::steady_clock::now();
  progress_text_ = ShownText(ProgressTextJa(progress_));
  progress_node_ = form_.TreeView1->Items.Add(nullptr, progress_text_);
  progress_node_->MakeVisible();
  thread_ = std::thread([this] { Walk(); });
}

void TreeLog::Walk() {
  try {
    int found = 0;
    for (const DroppedItem& item : items_) {
      uint32_t attributes = 0;
      // The walk stops at the first item that is no folder.
      if (item.has_name && os::CurrentOs().GetAttributes(item.path.c_str(), &attributes, nullptr) &&
          !(attributes & os::kAttrDirectory))
        break;
      found += CountSongFolders(item);
    }
    form_.Synchronize([&] {
      progress_.found = found;
      ShowProgress();
    });
    result_ = WalkDrop(items_, options_, *this);
  } catch (...) {
    // Nothing may end the program from this thread; what was done is in the tree.
  }
  ended_();
}

void TreeLog::Stop() {
  stop_ = true;
  progress_.stopping = true;
  ShowProgress();
}

void TreeLog::Tick() { ShowProgress(); }

int TreeLog::Seconds() const {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started_)
          .count());
}

void TreeLog::ShowProgress() {
  if (!progress_node_) return;
  progress_.seconds = Seconds();
  // The tree lays out and redraws a node given its text again, even the same.
  std::string text = ShownText(ProgressTextJa(progress_));
  if (text == progress_text_) return;
  progress_text_ = std::move(text);
  progress_node_->SetText(progress_text_);
}

void TreeLog::Queue(Event::Kind kind, std::string text) {
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    first = events_.empty();
    events_.push_back(Event{kind, std::move(text)});
  }
  if (first) queued_();
}

void TreeLog::Drain() {
  std::vector<Event> batch;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    batch.swap(events_);
  }
  if (batch.empty()) return;
  // Under Wine each node made in a tree that is drawn costs the tree's layout
  // and a redraw (tens of milliseconds): the batch is laid out once.
  TTreeNodes& nodes = form_.TreeView1->Items;
  nodes.BeginUpdate();
  for (const Event& event : batch) Apply(event);
  ShowProgress();
  nodes.EndUpdate();
  // The newest node is the one just above the progress node.
  progress_node_->MakeVisible();
  // Drawn when the loop is idle; a stream of batches still shows often enough.
  const auto now = std::chrono::steady_clock::now();
  if (now - painted_ >= std::chrono::milliseconds(100)) {
    form_.TreeView1->Update();
    painted_ = now;
  }
}

void TreeLog::Apply(const Event& e) {
  switch (e.kind) {
    case Event::kCollection:
      song_file_ = nullptr;
      root_ = AddNode(nullptr, e.text);
      (*collections_)[root_] = e.text;
      break;
    case Event::kSongFile:
      song_file_ = AddNode(root_, e.text);
      break;
    case Event::kFailed:
      AddNode(song_file_ ? song_file_ : root_, e.text);
      break;
    case Event::kNote:
      AddNode(root_, e.text);
      break;
    case Event::kFolderStarted:
      progress_.current = e.text;
      break;
    case Event::kFolderEnded:
      ++progress_.done;
      if (progress_.done > progress_.found) progress_.found = progress_.done;
      break;
  }
}

void TreeLog::Finish() {
  if (thread_.joinable()) thread_.join();
  Drain();
  progress_node_->SetText(SummaryTextJa(result_, options_.undo, Seconds()));
  TTreeNodes& nodes = form_.TreeView1->Items;
  for (size_t i = not_a_folder_; i < items_.size(); ++i) {
    const std::string text =
        i == not_a_folder_ ? NotAFolderTextJa(items_[i].path) : PassedOverTextJa(items_[i]);
    nodes.AddChild(progress_node_, ShownText(text));
  }
  progress_node_->Expand(false);
  const auto& children = progress_node_->Children();
  (children.empty() ? progress_node_ : children.back())->MakeVisible();
  form_.TreeView1->Update();
}

TTreeNode* TreeLog::AddNode(TTreeNode* parent, const std::string& line) {
  // A name's control bytes shown, so that a node holds one line.
  const std::string text = ShownText(line);
  TTreeNodes& items = form_.TreeView1->Items;
  TTreeNode* node = parent ? items.AddChild(parent, text) : items.Insert(progress_node_, text);
  // Only the new node's parent opens: the rest of the tree is as it was.
  if (parent) parent->Expand(false);
  return node;
}

void TreeLog::CollectionFolder(const char* path) { Queue(Event::kCollection, path); }

void TreeLog::SongFile(const char* path) { Queue(Event::kSongFile, path); }

void TreeLog::SongFileFailed(const char* path, const Reason& reason) {
  (void)path;
  Queue(Event::kFailed, SongFileFailedTextJa(reason));
}

void TreeLog::Note(const WalkNote& note) { Queue(Event::kNote, NoteTextJa(note)); }

void TreeLog::Message(UserMessage message, const char* item_path) {
  form_.Synchronize([&] {
    // What came before the message is in the tree behind it.
    Drain();
    switch (message) {
      case UserMessage::kNoName:
        ShowMessage(kNoNameJa);
        break;
      case UserMessage::kNotAFolder:
        // The first item of that path: the walk would have stopped at an earlier one.
        for (size_t i = 0; i < items_.size() && not_a_folder_ == static_cast<size_t>(-1); ++i) {
          if (items_[i].has_name && items_[i].path == item_path) not_a_folder_ = i;
        }
        ShowMessage(kNotAFolderJa);
        break;
    }
  });
}

void TreeLog::SongFolderStarted(const char* folder) { Queue(Event::kFolderStarted, folder); }

void TreeLog::SongFolderEnded(const char* folder) { Queue(Event::kFolderEnded, folder); }
