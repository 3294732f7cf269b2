#include "app/wording_ja.h"

#include <cstdio>
#include <vector>

namespace {

std::string N(const Reason& r, size_t i) { return std::to_string(r.number(i)); }

// A reason after a note's own words.
std::string Why(const Reason& r) { return r.empty() ? "" : " (" + ReasonTextJa(r) + ")"; }

// The first few items, then how many more there are.
std::string Listed(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size() && i < kNamesShown; ++i) text += (i ? "、" : "") + items[i];
  if (items.size() > kNamesShown)
    text += "、ほか" + std::to_string(items.size() - kNamesShown) + "個";
  return text;
}

// A note's files, each with its reason where it has one, then how many more.
std::string Files(const WalkNote& note) {
  std::string text;
  for (const FileReason& f : note.files) text += (text.empty() ? "" : "、") + f.name + Why(f.why);
  if (note.count > static_cast<int>(note.files.size()))
    text += "、ほか" + std::to_string(note.count - static_cast<int>(note.files.size())) + "個";
  return text.empty() ? "" : ": " + text;
}

}  // namespace

std::string ReasonTextJa(const Reason& r) {
  const std::string& p = r.path;
  switch (r.kind) {
    case ReasonKind::kNone:
    case ReasonKind::kCount:
      break;
    case ReasonKind::kSystem:
      return r.system;
    case ReasonKind::kBackupNameIsSongName:
      return "ファイル名が「_」で終わるので、バックアップ先が同じ名前になってしまいます";
    case ReasonKind::kSongFileIsLink:
      return "リンクなので、リンク先はたどりません: " + p;
    case ReasonKind::kIsFolder:
      return "フォルダです: " + p;
    case ReasonKind::kNotPlainFile:
      return "普通のファイルではありません: " + p;
    case ReasonKind::kBackupIsLink:
      return "バックアップ先にリンクがすでにあります: " + p;
    case ReasonKind::kBackupExists:
      return "バックアップ先のファイルがすでにあります: " + p;
    case ReasonKind::kNoFolderInPath:
      return "曲データのパスにフォルダが含まれていません: " + p;
    case ReasonKind::kTemporaryPathTooLong:
      return "横に作る一時ファイルのパスが長すぎます: " + p;
    case ReasonKind::kNoFreeTemporaryName:
      return "一時ファイルに使える名前が見つかりません: " + p;
    case ReasonKind::kBackupLostReadOnly:
      return "バックアップに読み取り専用属性を付けられなかったので、元に戻しました: " + p + " (" +
             r.system + ")";
    case ReasonKind::kConvertedBackupNotReadOnly:
      return "変換しましたが、バックアップに読み取り専用属性を戻せませんでした: " + p + " (" +
             r.system + ")";
    case ReasonKind::kSongLostReadOnly:
      return "元のままですが、読み取り専用属性が外れたままです (" + r.system + ")";
    case ReasonKind::kWavNameTooLong:
      return "名前が長すぎてデコーダーが作れません: " + p + " (" + N(r, 0) + "バイト、最大" +
             N(r, 1) + "バイト)";
    case ReasonKind::kWavPathTooLong:
      return "パスが長すぎてデコーダーが作れません: " + p + " (" + N(r, 0) + "バイト、最大" +
             N(r, 1) + "バイト)";
    case ReasonKind::kWavInTheWay:
      return p + "がすでにあり、" + (r.names.empty() ? "" : r.names[0]) +
             "をデコードしたものではありません" +
             (r.causes.empty() ? "" : " (" + ReasonTextJa(r.causes[0]) + ")") +
             "。そのファイルを残し、曲データも変換しません";
    case ReasonKind::kWavTwins:
      return Listed(r.names) + "は大文字と小文字の区別なしに同じ" + p +
             "にデコードされます。そのファイルを残し、曲データも変換しません";
    case ReasonKind::kDecoderCommandTooLong:
      return "コマンドラインが長すぎます: " + p;
    case ReasonKind::kDecoderStatus:
      return "終了コード" + N(r, 0) + "で終了しました";
    case ReasonKind::kXaIsLink:
      return "リンクです";
    case ReasonKind::kXaReadOnly:
      return "読み取り専用です";
    case ReasonKind::kNoWavName:
      return "名前が「XA」で終わらないので、WAVファイルの名前が決まりません";
    case ReasonKind::kPathTooLong:
      return "パスが長すぎます";
    case ReasonKind::kWavShared:
      return "フォルダのほかのXAファイルも同じ" + p + "にデコードされます";
    case ReasonKind::kStillNamed:
      return "まだ曲データで使われています";
    case ReasonKind::kNamedThroughFolder:
      return "曲データがフォルダ付きの名前で使っています";
    case ReasonKind::kNamesThroughFoldersUnknown:
      return "フォルダ付きの名前で使われるXAファイルがすべては分かりません (" + p + "を読めません)";
    case ReasonKind::kXaNotThere:
      return "XAファイル" + p + "がありません";
    case ReasonKind::kDecoderMadeNone:
      return "デコーダーが作りませんでした";
    case ReasonKind::kNoWav:
      return p + "がありません";
    case ReasonKind::kWavUnqueried:
      return p + "を調べられません (" + r.system + ")";
    case ReasonKind::kWavNotAFile:
      return p + "はファイルではありません";
    case ReasonKind::kWavEmpty:
      return p + "が空です";
    case ReasonKind::kXaUnreadable:
      return "何にデコードされるか確かめられません (" + r.detail + ")";
    case ReasonKind::kManyStreams:
      return "音声ストリームが" + N(r, 0) + "本あり、" + p + "にはそのうち1本しか入っていません";
    case ReasonKind::kNotWav:
      return p + "はWAVファイルではありません";
    case ReasonKind::kWavHeaderDisagrees:
      return p + "は不完全です (ヘッダーでは" + N(r, 0) + "バイト、ファイルは" + N(r, 1) +
             "バイト)";
    case ReasonKind::kWavHeaderDiffers:
      return p +
             "はこのデコーダーが書く形のWAVファイル (44バイトのヘッダーと16ビットPCM) ではありません";
    case ReasonKind::kWavFormatDiffers:
      return p + "は" + N(r, 0) + "チャンネル" + N(r, 1) + "Hzですが、XAファイルは" +
             (r.number(2) == 2 ? "ステレオ" : "モノラル") + N(r, 3) + "Hz " + N(r, 4) +
             "ビットです";
    case ReasonKind::kWavLengthDiffers:
      return p + "のサンプル数は" + N(r, 0) + "ですが、XAファイルは" + N(r, 1) + "です";
    case ReasonKind::kWavSamplesDiffer:
      return p + "のサンプルがXAファイルをデコードしたものと違います (最初の違いはサンプル" +
             N(r, 0) + ")";
    case ReasonKind::kDecodeLoses:
      return "デコードするとセクター" + N(r, 0) + "から失われる部分があります (" + r.detail + ")";
    case ReasonKind::kFolderSearchStopped:
      return "フォルダの検索が途中で止まりました";
    case ReasonKind::kSongFileNotConverted:
      return "変換できなかった曲データがあります";
    case ReasonKind::kSongFileUnread:
      return "読み込めない曲データがあり、そこで使われているかもしれません";
    case ReasonKind::kDecoderFailed:
      return "XA.EXEが失敗しました";
    case ReasonKind::kSearchPathTooLong:
      return "検索するパスが長すぎます: " + p;
    case ReasonKind::kBackupUnqueried:
      return "バックアップを調べられません (" + r.system + ")";
    case ReasonKind::kBackupCopyIsLink:
      return "バックアップがリンクです";
    case ReasonKind::kItIsLink:
      return "リンクです";
    case ReasonKind::kItIsNotPlain:
      return "普通のファイルではありません";
    case ReasonKind::kNotTheConversion:
      return p +
             "を変換した内容と違います (変換の後で変更されたか、別のプログラムで変換されています)";
    case ReasonKind::kXaFilesGone: {
      std::vector<std::string> items;
      for (size_t i = 0; i + 1 < r.names.size(); i += 2)
        items.push_back(r.names[i] + " (" + r.names[i + 1] + "だけがあります)");
      return "バックアップが使うXAファイルがなくなっています: " + Listed(items);
    }
    case ReasonKind::kMaybeGone:
      return "フォルダのファイルをすべては一覧できなかったので、" + Listed(r.names) +
             "はWAVファイルだけを残してなくなっているかもしれません";
    case ReasonKind::kSpareLostReadOnly:
      return "削除しましたが、曲データの読み取り専用属性がなくなりました (" + r.system + ")";
    case ReasonKind::kUndoSearchStopped:
      return "曲データの検索が途中で止まりました";
    case ReasonKind::kUndoEntryUnqueried:
      return "フォルダの中に調べられないものがあります";
    case ReasonKind::kUndoPathTooLong:
      return "フォルダの中に長すぎるパスがあります";
    case ReasonKind::kUndoFilesUnlisted:
      return "フォルダのファイルを一覧できませんでした";
    case ReasonKind::kUndoSongUnqueried:
      return "調べられない曲データがあります";
    case ReasonKind::kUndoSongUnreadable:
      return "読み込めない曲データがあります";
    case ReasonKind::kUndoBackupUnreadable:
      return "読み込めないバックアップがあります";
    case ReasonKind::kIsLink:
      return p + "はリンクです";
    case ReasonKind::kItUnqueried:
      return "調べられません (" + r.system + ")";
    case ReasonKind::kNamedBySong:
      return "曲データで使われています";
    case ReasonKind::kNotOurDecode:
      return p + "をデコードしたものだと確かめられません" +
             (r.causes.empty() ? "" : " (" + ReasonTextJa(r.causes[0]) + ")");
  }
  return p;
}

std::string NoteTextJa(const WalkNote& note) {
  const std::string& p = note.path;
  const std::string why = Why(note.why);
  const std::string count = std::to_string(note.count) + "個";
  switch (note.kind) {
    case NoteKind::kPathTooLong:
      return "パスが長すぎるので飛ばしました: " + p;
    case NoteKind::kUnreadable:
      return "読み込めません: " + p + why;
    case NoteKind::kSearchStopped:
      return "フォルダの検索が途中で止まりました: " + p + why;
    case NoteKind::kSongFileUnreadable:
      return "曲データを読み込めません: " + p + why;
    case NoteKind::kLeftoversRemoved:
      return "中断された前回の一時ファイルを削除しました (" + count + "): " + p;
    case NoteKind::kLeftoversStuck:
      return "中断された前回の一時ファイルを削除できません (" + count + "): " + p + Files(note);
    case NoteKind::kDecodingResumed:
      return "前回デコードされなかったXAファイルをデコードし直します: " + p;
    case NoteKind::kDecodingUnknown:
      return "デコードが済んだか確かめられません: " + p + why;
    case NoteKind::kDecoderFailed:
      return "XA.EXEが失敗しました: " + p + why;
    case NoteKind::kXaKept:
      return "XAファイルを残しました (" + count + "): " + p + Files(note);
    case NoteKind::kCleanUpStopped:
      return "XAファイルの削除が途中で止まりました: " + p + why;
    case NoteKind::kFolderBusy:
      return "ほかの変換が終わるのを待っています: " + p;
    case NoteKind::kFolderNotTaken:
      return "フォルダを確保できないので飛ばしました: " + p + why;
    case NoteKind::kLinkNotWalked:
      return "リンクなので飛ばしました: " + p;
    case NoteKind::kEntryUnqueried:
      return "属性を読み込めません: " + p + why;
    case NoteKind::kXaElsewhereKept:
      return "別のフォルダのファイルを指す宣言はそのまま残しました (" + count + "): " + p +
             Files(note);
    case NoteKind::kSongFileIncomplete:
      return "変換が完全ではありません。曲データが使うWAVファイルがありません (" + count +
             "): " + p + Files(note);
    case NoteKind::kNotRestored:
      return "元に戻しませんでした: " + p + why;
    case NoteKind::kSoundsMissing:
      return "元に戻しました (使うXAファイルのうち" + count +
             "がWAVファイルごとなくなっていますが、失われた音はありません): " + p + Files(note);
    case NoteKind::kWavRemoved:
      return "XAファイルからデコードしたWAVファイルを削除しました (" + count + "): " + p +
             Files(note);
    case NoteKind::kWavToRemove:
      return "XAファイルからデコードしたWAVファイルを削除します (" + count +
             "、ドライランなので実際には削除していません): " + p + Files(note);
    case NoteKind::kWavKept:
      return "WAVファイルを残しました (" + count + "): " + p + Files(note);
    case NoteKind::kXaToDelete:
      return "XAファイルを削除します (" + count +
             "、ドライランなので実際には削除していません): " + p + Files(note);
    case NoteKind::kXaToKeep:
      return "XAファイルを残します (" + count + "、ドライラン): " + p + Files(note);
    case NoteKind::kXaToDecide:
      return "XAファイルを残すかどうかはデコードの結果で決まります (" + count +
             "、ドライラン): " + p + Files(note);
    case NoteKind::kBackupOrphaned:
      return "曲データのないバックアップをそのまま残しました (" + count + "): " + p + Files(note);
    case NoteKind::kCount:
      break;
  }
  return p + why;
}

std::string SongFileFailedTextJa(const Reason& reason) {
  return "変換できませんでした: " + ReasonTextJa(reason);
}

namespace {

std::string Clock(int seconds) {
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
  }
  return text;
}

void Part(std::string* text, int count, const std::string& words) {
  if (count > 0) *text += (text->empty() ? "" : "、") + words;
}

std::string Count(int n) { return std::to_string(n); }

}  // namespace

std::string ProgressTextJa(const RunProgress& p) {
  std::string text = p.stopping ? "中止しています… " : "処理中… ";
  text += "曲フォルダ " + Count(p.done) + "/" + Count(p.found) + "、経過 " + Clock(p.seconds);
  if (!p.current.empty()) text += "、" + p.current;
  return text;
}

std::string SummaryTextJa(const WalkResult& r, bool undo, int seconds) {
  // What was done, each part a verb's stem before the one ending; what went
  // wrong, counted after it.
  std::string done, trouble;
  if (undo) {
    Part(&done, r.song_files_restored, "曲データ" + Count(r.song_files_restored) + "個を元に戻し");
    Part(&done, r.wav_files_removed, "WAVファイル" + Count(r.wav_files_removed) + "個を削除し");
    Part(&done, r.wav_files_kept, "WAVファイル" + Count(r.wav_files_kept) + "個を残し");
    Part(&trouble, r.song_files_unrestored,
         "元に戻せなかった曲データ" + Count(r.song_files_unrestored) + "個");
  } else {
    const int decoded = r.decoder_runs - r.decoder_failures;
    Part(&done, r.song_files_converted, "曲データ" + Count(r.song_files_converted) + "個を変換し");
    Part(&done, decoded, Count(decoded) + "フォルダをデコードし");
    Part(&done, r.xa_files_deleted, "XAファイル" + Count(r.xa_files_deleted) + "個を削除し");
    Part(&done, r.xa_files_kept, "XAファイル" + Count(r.xa_files_kept) + "個を残し");
    Part(&trouble, r.song_files_failed,
         "変換できなかった曲データ" + Count(r.song_files_failed) + "個");
    Part(&trouble, r.decoder_failures, "デコーダーの失敗" + Count(r.decoder_failures) + "回");
  }
  Part(&done, r.leftovers_removed,
       "前回の一時ファイル" + Count(r.leftovers_removed) + "個を片付け");
  Part(&trouble, r.entries_skipped, "飛ばしたもの" + Count(r.entries_skipped) + "個");
  Part(&trouble, r.folders_unreadable, "読めなかったフォルダ" + Count(r.folders_unreadable) + "個");
  std::string text = r.stopped ? "中止しました" : "完了";
  text += " (" + Clock(seconds) + "): ";
  if (!done.empty()) {
    text += done + "ました";
  } else if (trouble.empty()) {
    text += undo ? "元に戻すものはありませんでした" : "変換するものはありませんでした";
  }
  if (!trouble.empty())
    text += (done.empty() ? "" : "。") + ("うまくいかなかったもの: " + trouble) +
            "（理由はツリーにあります）";
  return text;
}

std::string NotAFolderTextJa(const std::string& path) { return "フォルダではありません: " + path; }

std::string PassedOverTextJa(const DroppedItem& item) {
  return "飛ばしました: " + (item.has_name ? item.path : std::string("(名前なし)"));
}

std::string UndoQuestionJa(const std::string& path) {
  return "このフォルダの変換を元に戻しますか？\n\n" + path +
         "\n\n曲データをバックアップから戻し、このツールが作ったWAVファイルを削除します。";
}

const char kBusyDropJa[] = "処理中です。終わってからもう一度ドロップしてください";
const char kStopQuestionJa[] = "処理を中止しますか？";
const char kMenuCopyJa[] = "コピー(&C)\tCtrl+C";
const char kMenuSaveJa[] = "ログを保存(&S)…";
const char kMenuUndoJa[] = "元に戻す(&U)…";
const char kMenuStopJa[] = "中止(&A)\tEsc";
const char kSaveTitleJa[] = "ログを保存";
const char kSaveFilterJa[] = "テキスト ファイル (*.txt)\0*.txt\0すべてのファイル (*.*)\0*.*\0";
const char kSaveFailedJa[] = "ログを保存できませんでした: ";
