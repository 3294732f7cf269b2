// The window's side of the walk: each event becomes a node of TreeView1 (drawn
// at once, since the message loop does not run during a drop) or a message
// dialog, and the clean-up follows CheckBox1.
#pragma once

#include <string>

#include "app/walk.h"

class TForm1;
class TTreeNode;

class TreeLog final : public WalkEvents {
 public:
  explicit TreeLog(TForm1& form) : form_(form) {}

  void CollectionFolder(const char* path) override;
  void SongFile(const char* path) override;
  void SongFileFailed(const char* path, const Reason& reason) override;
  void Note(const WalkNote& note) override;
  void Message(UserMessage message, const char* item_path) override;
  bool CleanUpWanted() override;
  void DecoderEnded(const char* folder, bool ok) override;

 private:
  // A node below `parent` (the top level when null), shown expanded.
  TTreeNode* AddNode(TTreeNode* parent, const std::string& text);

  TForm1& form_;
  TTreeNode* root_ = nullptr;
  TTreeNode* song_file_ = nullptr;
};
