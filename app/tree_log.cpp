#include "app/tree_log.h"

#include "app/Unit1.h"
#include "app/ui/dialogs.h"

TTreeNode* TreeLog::AddNode(TTreeNode* parent, const std::string& text) {
  TTreeNodes& items = form_.TreeView1->Items;
  TTreeNode* node = parent ? items.AddChild(parent, text) : items.Add(nullptr, text);
  (root_ ? root_ : node)->Expand(true);
  form_.Repaint();
  return node;
}

void TreeLog::CollectionFolder(const char* path) {
  root_ = nullptr;
  song_file_ = nullptr;
  root_ = AddNode(nullptr, path);
}

void TreeLog::SongFile(const char* path) { song_file_ = AddNode(root_, path); }

void TreeLog::SongFileFailed(const char* path, const std::string& reason) {
  (void)path;
  AddNode(song_file_ ? song_file_ : root_, "変換できませんでした: " + reason);
}

// The window speaks Japanese; the system's reasons stay as the layer words them.
void TreeLog::Note(const WalkNote& note) {
  const std::string& p = note.path;
  const std::string why = note.detail.empty() ? "" : " (" + note.detail + ")";
  std::string text;
  switch (note.kind) {
    case NoteKind::kPathTooLong:
      text = "パスが長すぎるので飛ばしました: " + p;
      break;
    case NoteKind::kUnreadable:
      text = "読み込めません: " + p + why;
      break;
    case NoteKind::kSearchStopped:
      text = "フォルダの検索が途中で止まりました: " + p + why;
      break;
    case NoteKind::kSongFileUnreadable:
      text = "曲データを読み込めません: " + p + why;
      break;
    case NoteKind::kLeftoversRemoved:
      text =
          "中断された前回の一時ファイルを削除しました (" + std::to_string(note.count) + "個): " + p;
      break;
    case NoteKind::kDecodingResumed:
      text = "前回デコードされなかったXAファイルをデコードし直します: " + p;
      break;
    case NoteKind::kDecodingUnknown:
      text = "デコードが済んだか確かめられません: " + p + why;
      break;
    case NoteKind::kDecoderFailed:
      text = "XA.EXEが失敗しました: " + p + why;
      break;
    case NoteKind::kXaKept:
      text = "XAファイルを残しました (" + std::to_string(note.count) + "個): " + p + why;
      break;
    case NoteKind::kCleanUpStopped:
      text = "XAファイルの削除が途中で止まりました: " + p + why;
      break;
    case NoteKind::kFolderBusy:
      text = "ほかの変換が終わるのを待っています: " + p;
      break;
    case NoteKind::kFolderNotTaken:
      text = "フォルダを確保できないので飛ばしました: " + p + why;
      break;
    case NoteKind::kLinkNotWalked:
      text = "リンクなので飛ばしました: " + p;
      break;
    case NoteKind::kEntryUnqueried:
      text = "属性を読み込めません: " + p + why;
      break;
    // Only ksqconv undoes a conversion; these never reach the window.
    case NoteKind::kNotRestored:
    case NoteKind::kSoundsMissing:
    case NoteKind::kWavRemoved:
    case NoteKind::kWavToRemove:
    case NoteKind::kWavKept:
      text = p + why;
      break;
  }
  AddNode(root_, text);
}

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
