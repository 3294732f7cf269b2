/*
 * Turns the walk's events into tree nodes, dialogs and repaints. The order of events decides where
 * a line lands: CollectionFolder sets the node that later song files and notes go under, SongFile
 * the one for its failures.
 */
#include "app/tree_log.h"

#include "app/Unit1.h"
#include "app/ui/dialogs.h"
#include "app/wording_ja.h"
#include "common/shown_text.h"

TTreeNode* TreeLog::AddNode(TTreeNode* parent, const std::string& line) {
  // A name's control bytes shown, so that a node holds one line.
  const std::string text = ShownText(line);
  TTreeNodes& items = form_.TreeView1->Items;
  TTreeNode* node = parent ? items.AddChild(parent, text) : items.Add(nullptr, text);
  (root_ ? root_ : node)->Expand(true);
  form_.Repaint();
  return node;
}

void TreeLog::CollectionFolder(const char* path) {
  // Cleared before the call, because AddNode expands root_ when it is set: the new top node would
  // otherwise stay unexpanded and the previous folder's be expanded again.
  root_ = nullptr;
  song_file_ = nullptr;
  root_ = AddNode(nullptr, path);
}

void TreeLog::SongFile(const char* path) { song_file_ = AddNode(root_, path); }

void TreeLog::SongFileFailed(const char* path, const Reason& reason) {
  (void)path;
  // A failure that comes before the folder's first song file goes under the folder's node.
  AddNode(song_file_ ? song_file_ : root_, SongFileFailedTextJa(reason));
}

void TreeLog::Note(const WalkNote& note) { AddNode(root_, NoteTextJa(note)); }

void TreeLog::Message(UserMessage message, const char* item_path) {
  (void)item_path;
  switch (message) {
    case UserMessage::kNoName:
      ShowMessage("Error!");
      break;
    case UserMessage::kNotAFolder:
      ShowMessage("ドロップされたものがフォルダではないであります！");
      break;
  }
}

bool TreeLog::CleanUpWanted() { return form_.CheckBox1->Checked(); }

void TreeLog::DecoderEnded(const char* folder, bool ok) {
  (void)folder;
  (void)ok;
  // The decoder's own window may have covered ours while the loop stood still.
  form_.Repaint();
}
