/*
 * Builds the Japanese text the user sees: reasons and notes, the progress line, the closing
 * summary, the undo question and the fixed menu and message strings. ReasonTextJa and NoteTextJa
 * work by tables as the English ones do, and a reason quoted inside another text goes back through
 * ReasonTextJa. ProgressTextJa words a RunProgress, while SummaryTextJa sorts the counters of a
 * WalkResult into what was done and what went wrong and words each group. The functions keep no
 * state, so they can be called in any order.
 */
#include "app/wording_ja.h"

#include <cstdio>
#include <vector>

#include "app/wording.h"

namespace {

using S = Subject;

std::string N(uint64_t n) { return std::to_string(n); }

// A reason after a note's own words.
std::string Why(const Reason& r) { return r.empty() ? "" : " (" + ReasonTextJa(r) + ")"; }

// Brings its own brackets and gives nothing without a cause, so a caller can append it and get a
// whole sentence either way. Causes after the first are not worded.
std::string Cause(const Reason& r) {
  return r.causes.empty() ? "" : " (" + ReasonTextJa(r.causes[0]) + ")";
}

// The counter word closes the list: with seven names, of which five are shown, the end reads
// "、ほか2個".
constexpr ListWords kList = {"、", "、ほか", "個"};

std::string Listed(const std::vector<std::string>& items) { return Listed(items, kList); }

std::string NotPlainFile(const Reason& r) {
  const std::string& p = r.path;
  switch (r.entry) {
    case EntryType::kLink:
      if (r.subject == S::kXa || r.subject == S::kWav)
        return p.empty() ? "リンクです" : p + "はリンクです";
      if (r.subject == S::kIt) return "リンクです";
      if (p.empty()) return "バックアップがリンクです";
      return "リンクなので、リンク先はたどりません: " + p;
    case EntryType::kFolder:
      return "フォルダです: " + p;
    case EntryType::kOther:
      break;
  }
  if (r.subject == S::kIt) return "普通のファイルではありません";
  if (r.subject == S::kWav) return p + "はファイルではありません";
  return "普通のファイルではありません: " + p;
}

std::string Exists(const Reason& r) {
  if (r.subject == S::kWav)
    return r.path + "がすでにあり、" + r.of + "をデコードしたものではありません" + Cause(r) +
           "。そのファイルを残し、曲データも変換しません";
  return (r.entry == EntryType::kLink ? "バックアップ先にリンクがすでにあります: "
                                      : "バックアップ先のファイルがすでにあります: ") +
         r.path;
}

std::string TooLong(const Reason& r) {
  const std::string& p = r.path;
  switch (r.subject) {
    case S::kTemporary:
      return "横に作る一時ファイルのパスが長すぎます: " + p;
    case S::kWav:
      // The std::string is needed for the + to compile: the conditional yields a const char*, and
      // that cannot be added to another literal. name_only chooses whether the name or the path is
      // called too long.
      return (r.name_only ? "名前" : "パス") + std::string("が長すぎてデコーダーが作れません: ") +
             p + " (" + N(r.bytes) + "バイト、最大" + N(r.most) + "バイト)";
    case S::kDecoder:
      return "コマンドラインが長すぎます: " + p;
    case S::kFolder:
      return "検索するパスが長すぎます: " + p;
    case S::kEntry:
      return "フォルダの中に長すぎるパスがあります";
    default:
      return "パスが長すぎます";
  }
}

std::string ReadOnlyLost(const Reason& r) {
  const bool backup = r.subject == S::kBackup;
  switch (r.after) {
    case Outcome::kUndone:
      return backup ? "バックアップに読み取り専用属性を付けられなかったので、元に戻しました: " +
                          r.path + " (" + r.system + ")"
                    : "元のままですが、読み取り専用属性が外れたままです (" + r.system + ")";
    case Outcome::kDone:
      return backup
                 ? "変換しましたが、バックアップに読み取り専用属性を戻せませんでした: " + r.path +
                       " (" + r.system + ")"
                 : "削除しましたが、曲データの読み取り専用属性がなくなりました (" + r.system + ")";
    case Outcome::kFailed:
      break;
  }
  // Ends the cause with a full stop and starts a new sentence, so Cause, which would put it in
  // brackets, is not used. system holds the later error, from the call on the attribute.
  return (r.causes.empty() ? "" : ReasonTextJa(r.causes[0]) + "。") +
         (backup ? "また、バックアップの読み取り専用属性が外れたままです: "
                 : "また、読み取り専用属性が外れたままです: ") +
         r.path + " (" + r.system + ")";
}

std::string Unqueried(const Reason& r) {
  switch (r.subject) {
    case S::kWav:
    case S::kXa:
      return r.path + "を調べられません (" + r.system + ")";
    case S::kBackup:
      return "バックアップを調べられません (" + r.system + ")";
    case S::kEntry:
      return "フォルダの中に調べられないものがあります";
    case S::kSongFile:
      return "調べられない曲データがあります";
    default:
      return "調べられません (" + r.system + ")";
  }
}

std::string Unreadable(const Reason& r) {
  return ForSubject(
      r.subject,
      {{S::kFolderSongFile, "読み込めない曲データがあり、そこで使われているかもしれません"},
       {S::kBackup, "読み込めないバックアップがあります"}},
      "読み込めない曲データがあります");
}

std::string SearchStopped(const Reason& r) {
  return ForSubject(r.subject,
                    {{S::kSongFile, "曲データの検索が途中で止まりました"},
                     {S::kFolder, "フォルダのファイルを一覧できませんでした"}},
                    "フォルダの検索が途中で止まりました");
}

std::string NotThere(const Reason& r) {
  if (r.subject == S::kXa) return "XAファイル" + r.path + "がありません";
  if (r.subject == S::kDecoder) return "デコーダーが作りませんでした";
  return r.path + "がありません";
}

std::string XaFilesGone(const Reason& r) {
  std::vector<std::string> items;
  for (const GoneXa& g : r.gone) items.push_back(g.xa + " (" + g.wav + "だけがあります)");
  return "バックアップが使うXAファイルがなくなっています: " + Listed(items);
}

std::string FormatDiffers(const Reason& r) {
  return r.path + "は" + N(r.wav.channels) + "チャンネル" + N(r.wav.rate) +
         "Hzですが、XAファイルは" + (r.xa.channels == 2 ? "ステレオ" : "モノラル") + N(r.xa.rate) +
         "Hz " + N(r.xa.bits) + "ビットです";
}

// Follows the order of the Problem enum, as the English table does. A lambda with a bare literal
// states std::string as its return type, since const char* would not fit the pointer in the table.
constexpr ProblemWording kProblems[] = {
    {Problem::kNone, PathAlone},
    {Problem::kCallFailed, SystemText},
    {Problem::kNotPlainFile, NotPlainFile},
    {Problem::kExists, Exists},
    {Problem::kNoBackupName,
     [](const Reason&) -> std::string {
       return "ファイル名が「_」で終わるので、バックアップ先が同じ名前になってしまいます";
     }},
    {Problem::kNoFolder,
     [](const Reason& r) { return "曲データのパスにフォルダが含まれていません: " + r.path; }},
    {Problem::kTooLong, TooLong},
    {Problem::kNoFreeName,
     [](const Reason& r) { return "一時ファイルに使える名前が見つかりません: " + r.path; }},
    {Problem::kReadOnlyLost, ReadOnlyLost},
    {Problem::kNotTheConversion,
     [](const Reason& r) {
       return r.path +
              "を変換した内容と違います (変換の後で変更されたか、別のプログラムで変換されています)";
     }},
    {Problem::kXaFilesGone, XaFilesGone},
    {Problem::kMaybeGone,
     [](const Reason& r) {
       // Says that the files may be gone, not that they are: with an incomplete listing, a file
       // that was not seen may still exist.
       return "フォルダのファイルをすべては一覧できなかったので、" + Listed(r.names) +
              "はWAVファイルだけを残してなくなっているかもしれません";
     }},
    {Problem::kSharesWav,
     [](const Reason& r) {
       if (r.subject == S::kXa)
         return "フォルダのほかのXAファイルも同じ" + r.path + "にデコードされます";
       // XA names that differ in case alone, such as a.xa and A.XA, lead to one WAV file because
       // case is ignored. The text also tells that the song file stays unconverted.
       return Listed(r.names) + "は大文字と小文字の区別なしに同じ" + r.path +
              "にデコードされます。そのファイルを残し、曲データも変換しません";
     }},
    {Problem::kExitStatus,
     [](const Reason& r) {
       return "終了コード" + std::to_string(r.exit_status) + "で終了しました";
     }},
    {Problem::kReadOnly, [](const Reason&) -> std::string { return "読み取り専用です"; }},
    {Problem::kNoWavName,
     [](const Reason&) -> std::string {
       // Gives the rule behind the failure, a name that does not end in XA, where the English row
       // just says that there is no WAV name.
       return "名前が「XA」で終わらないので、WAVファイルの名前が決まりません";
     }},
    {Problem::kNamedBySong,
     [](const Reason& r) -> std::string {
       return r.subject == S::kXa ? "まだ曲データで使われています" : "曲データで使われています";
     }},
    {Problem::kNamedThroughFolder,
     [](const Reason&) -> std::string { return "曲データがフォルダ付きの名前で使っています"; }},
    {Problem::kThroughFoldersUnknown,
     [](const Reason& r) {
       return "フォルダ付きの名前で使われるXAファイルがすべては分かりません (" + r.path +
              "を読めません)";
     }},
    {Problem::kNotThere, NotThere},
    {Problem::kUnqueried, Unqueried},
    {Problem::kUnreadable, Unreadable},
    {Problem::kSearchStopped, SearchStopped},
    {Problem::kNotConverted,
     [](const Reason&) -> std::string { return "変換できなかった曲データがあります"; }},
    {Problem::kFailed, [](const Reason&) -> std::string { return "XA.EXEが失敗しました"; }},
    {Problem::kNotOurDecode,
     [](const Reason& r) { return r.path + "をデコードしたものだと確かめられません" + Cause(r); }},
    {Problem::kEmpty, [](const Reason& r) { return r.path + "が空です"; }},
    {Problem::kUndecodable,
     [](const Reason& r) { return "何にデコードされるか確かめられません (" + r.detail + ")"; }},
    {Problem::kManyStreams,
     [](const Reason& r) {
       return "音声ストリームが" + std::to_string(r.streams) + "本あり、" + r.path +
              "にはそのうち1本しか入っていません";
     }},
    {Problem::kNotWav, [](const Reason& r) { return r.path + "はWAVファイルではありません"; }},
    {Problem::kLayoutDiffers,
     [](const Reason& r) {
       return r.path +
              "はこのデコーダーが書く形のWAVファイル (44バイトのヘッダーと16ビットPCM) ではありません";
     }},
    {Problem::kFormatDiffers, FormatDiffers},
    {Problem::kSizeDisagrees,
     [](const Reason& r) {
       return r.path + "は不完全です (ヘッダーでは" + N(r.header_bytes) + "バイト、ファイルは" +
              N(r.file_bytes) + "バイト)";
     }},
    {Problem::kLengthDiffers,
     [](const Reason& r) {
       return r.path + "のサンプル数は" + N(r.wav_samples) + "ですが、XAファイルは" +
              N(r.xa_samples) + "です";
     }},
    {Problem::kSamplesDiffer,
     [](const Reason& r) {
       return r.path + "のサンプルがXAファイルをデコードしたものと違います (最初の違いはサンプル" +
              N(r.first_sample) + ")";
     }},
    {Problem::kDecodeLoses,
     [](const Reason& r) {
       // Prints both sector and detail, where the English row prints detail alone, so whoever
       // builds this reason has to set sector as well.
       return "デコードするとセクター" + N(r.sector) + "から失われる部分があります (" + r.detail +
              ")";
     }},
};
static_assert(OneRowEach(kProblems, &ProblemWording::problem, Problem::kCount),
              "one Japanese row for each problem, in order");

// A note's files after its own words, where it names any.
std::string Files(const WalkNote& note) {
  // The colon is added here, and just when there is something to list, so a row can append Files
  // without testing for an empty list itself.
  const std::string text = ListedFiles(note, kList, ReasonTextJa);
  return text.empty() ? "" : ": " + text;
}

// Adds the counter word, unlike the Count for an int further down, whose callers write the word
// themselves. Taking one for the other would double the word or lose it.
std::string Count(const WalkNote& n) { return std::to_string(n.count) + "個"; }
// Hands the note's own reason to the overload for a Reason; an empty reason adds nothing, so the
// sentence then ends with the path.
std::string Why(const WalkNote& n) { return Why(n.why); }

// Where a row has both a count and files, the count stands in brackets ahead of the path, so that
// the list from Files can close the line.
constexpr NoteWording kNotes[] = {
    {NoteKind::kPathTooLong,
     [](const WalkNote& n) { return "パスが長すぎるので飛ばしました: " + n.path; }},
    {NoteKind::kUnreadable, [](const WalkNote& n) { return "読み込めません: " + n.path + Why(n); }},
    {NoteKind::kSearchStopped,
     [](const WalkNote& n) { return "フォルダの検索が途中で止まりました: " + n.path + Why(n); }},
    {NoteKind::kSongFileUnreadable,
     [](const WalkNote& n) { return "曲データを読み込めません: " + n.path + Why(n); }},
    {NoteKind::kLeftoversRemoved,
     [](const WalkNote& n) {
       return "中断された前回の一時ファイルを削除しました (" + Count(n) + "): " + n.path;
     }},
    {NoteKind::kLeftoversStuck,
     [](const WalkNote& n) {
       return "中断された前回の一時ファイルを削除できません (" + Count(n) + "): " + n.path +
              Files(n);
     }},
    {NoteKind::kDecodingResumed,
     [](const WalkNote& n) {
       return "前回デコードされなかったXAファイルをデコードし直します: " + n.path;
     }},
    {NoteKind::kDecodingUnknown,
     [](const WalkNote& n) { return "デコードが済んだか確かめられません: " + n.path + Why(n); }},
    {NoteKind::kDecoderFailed,
     [](const WalkNote& n) { return "XA.EXEが失敗しました: " + n.path + Why(n); }},
    {NoteKind::kXaKept,
     [](const WalkNote& n) {
       return "XAファイルを残しました (" + Count(n) + "): " + n.path + Files(n);
     }},
    {NoteKind::kCleanUpStopped,
     [](const WalkNote& n) { return "XAファイルの削除が途中で止まりました: " + n.path + Why(n); }},
    {NoteKind::kXaToDelete,
     [](const WalkNote& n) {
       // The verb alone would read as if the files were being deleted, so the bracket adds that
       // this is a dry run and nothing has been deleted.
       return "XAファイルを削除します (" + Count(n) +
              "、ドライランなので実際には削除していません): " + n.path + Files(n);
     }},
    {NoteKind::kXaToKeep,
     [](const WalkNote& n) {
       return "XAファイルを残します (" + Count(n) + "、ドライラン): " + n.path + Files(n);
     }},
    {NoteKind::kXaToDecide,
     [](const WalkNote& n) {
       return "XAファイルを残すかどうかはデコードの結果で決まります (" + Count(n) +
              "、ドライラン): " + n.path + Files(n);
     }},
    {NoteKind::kFolderBusy,
     [](const WalkNote& n) { return "ほかの変換が終わるのを待っています: " + n.path; }},
    {NoteKind::kFolderNotTaken,
     [](const WalkNote& n) {
       return "フォルダを確保できないので飛ばしました: " + n.path + Why(n);
     }},
    {NoteKind::kLinkNotWalked,
     [](const WalkNote& n) { return "リンクなので飛ばしました: " + n.path; }},
    {NoteKind::kEntryUnqueried,
     [](const WalkNote& n) { return "属性を読み込めません: " + n.path + Why(n); }},
    {NoteKind::kXaElsewhereKept,
     [](const WalkNote& n) {
       return "別のフォルダのファイルを指す宣言はそのまま残しました (" + Count(n) + "): " + n.path +
              Files(n);
     }},
    {NoteKind::kSongFileIncomplete,
     [](const WalkNote& n) {
       return "変換が完全ではありません。曲データが使うWAVファイルがありません (" + Count(n) +
              "): " + n.path + Files(n);
     }},
    {NoteKind::kNotRestored,
     [](const WalkNote& n) { return "元に戻しませんでした: " + n.path + Why(n); }},
    {NoteKind::kSoundsMissing,
     [](const WalkNote& n) {
       return "元に戻しました (使うXAファイルのうち" + Count(n) +
              "がWAVファイルごとなくなっていますが、失われた音はありません): " + n.path + Files(n);
     }},
    {NoteKind::kWavRemoved,
     [](const WalkNote& n) {
       return "XAファイルからデコードしたWAVファイルを削除しました (" + Count(n) + "): " + n.path +
              Files(n);
     }},
    {NoteKind::kWavToRemove,
     [](const WalkNote& n) {
       return "XAファイルからデコードしたWAVファイルを削除します (" + Count(n) +
              "、ドライランなので実際には削除していません): " + n.path + Files(n);
     }},
    {NoteKind::kWavKept,
     [](const WalkNote& n) {
       return "WAVファイルを残しました (" + Count(n) + "): " + n.path + Files(n);
     }},
    {NoteKind::kBackupOrphaned,
     [](const WalkNote& n) {
       return "曲データのないバックアップをそのまま残しました (" + Count(n) + "): " + n.path +
              Files(n);
     }},
};
static_assert(OneRowEach(kNotes, &NoteWording::kind, NoteKind::kCount),
              "one Japanese row for each kind of note, in order");

}  // namespace

std::string ReasonTextJa(const Reason& reason) {
  const ProblemWording* row = RowFor(kProblems, reason.problem);
  return row ? row->text(reason) : reason.path;
}

std::string NoteTextJa(const WalkNote& note) {
  const NoteWording* row = RowFor(kNotes, note.kind);
  return row ? row->text(note) : note.path + Why(note.why);
}

std::string SongFileFailedTextJa(const Reason& reason) {
  return "変換できませんでした: " + ReasonTextJa(reason);
}

namespace {

// Hours appear from 3600 seconds on: 75 gives "1:15", 3599 gives "59:59" and 3725 gives "1:02:05".
// The time must not be negative.
std::string Clock(int seconds) {
  // Leaves room for the largest int: 2147483647 seconds print as "596523:14:07", 12 characters and
  // the terminator.
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
  }
  return text;
}

// Appends words if count is above zero, with "、" before all but the first part. A zero count
// therefore leaves neither words nor a stray comma. The caller builds words in either case.
void Part(std::string* text, int count, const std::string& words) {
  if (count > 0) *text += (text->empty() ? "" : "、") + words;
}

std::string Count(int n) { return std::to_string(n); }

}  // namespace

// With 3 of 12 folders done after 75 seconds and F as current, the text is "処理中… 曲フォルダ 3/12、経過
// 1:15、F". An empty current leaves out the last part with its comma.
std::string ProgressTextJa(const RunProgress& p) {
  std::string text = p.stopping ? "中止しています… " : "処理中… ";
  text += "曲フォルダ " + Count(p.done) + "/" + Count(p.found) + "、経過 " + Clock(p.seconds);
  if (!p.current.empty()) text += "、" + p.current;
  return text;
}

// undo decides which counters are read; those of the other mode are ignored even if they are set.
// Leftovers, skipped entries and unreadable folders are told in both modes.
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
    // decoder_runs counts the failed runs too: 5 runs with 2 failures are told as 3 folders
    // decoded and, among the troubles, 2 failures.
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
  // The shared ending turns the last stem into a finished verb: "曲データ2個を変換し" becomes
  // "曲データ2個を変換しました". The stems before it stay open, joined by "、".
  if (!done.empty()) {
    text += done + "ました";
  } else if (trouble.empty()) {
    // Said when both lists are empty. With trouble but nothing done it is left out, so that a run
    // that failed is not told as one that had nothing to do.
    text += undo ? "元に戻すものはありませんでした" : "変換するものはありませんでした";
  }
  // The full stop is needed after a sentence about work done; without one, the trouble follows the
  // clock directly. The closing words send the reader to the tree for the reasons.
  if (!trouble.empty())
    text += (done.empty() ? "" : "。") + ("うまくいかなかったもの: " + trouble) +
            "（理由はツリーにあります）";
  return text;
}

std::string NotAFolderTextJa(const std::string& path) { return "フォルダではありません: " + path; }

// An item may come without a name; its path is then not printed and a placeholder takes its place.
std::string PassedOverTextJa(const DroppedItem& item) {
  return "飛ばしました: " + (item.has_name ? item.path : std::string("(名前なし)"));
}

std::string UndoQuestionJa(const std::string& path) {
  return "このフォルダの変換を元に戻しますか？\n\n" + path +
         "\n\n曲データをバックアップから戻し、このツールが作ったWAVファイルを削除します。";
}

const char kBusyDropJa[] = "処理中です。終わってからもう一度ドロップしてください";
const char kStopQuestionJa[] = "処理を中止しますか？";
// In a Windows menu text, & marks the letter that picks the entry, and the tab sets the shortcut
// apart on the right. The shortcut is just shown by this text; the key itself has to be handled
// separately.
const char kMenuCopyJa[] = "コピー(&C)\tCtrl+C";
const char kMenuSaveJa[] = "ログを保存(&S)…";
const char kMenuUndoJa[] = "元に戻す(&U)…";
const char kMenuStopJa[] = "中止(&A)\tEsc";
const char kSaveTitleJa[] = "ログを保存";
// Pairs of label and pattern, each string ended by a null character, with one more null to end the
// list: the last \0 and the literal's own terminator supply the two. Code that stops at the first
// null, such as a conversion to std::string, would keep the first label and lose the rest.
const char kSaveFilterJa[] = "テキスト ファイル (*.txt)\0*.txt\0すべてのファイル (*.*)\0*.*\0";
// Ends in ": " so that the reason can be put behind it.
const char kSaveFailedJa[] = "ログを保存できませんでした: ";
const char kDecoderMissingJa[] = "XA.EXEをこのツールと同じフォルダに置いてください";
const char kNoNameJa[] = "Error!";
const char kNotAFolderJa[] = "ドロップされたものがフォルダではないであります！";
