/*
 * Wraps the Win32 label, check box and tree view so that a form can make them from named
 * properties. NewControl makes the object, SetProperty stores values while there is no window yet,
 * and CreateWnd turns them into a window through CreateChild. ChangeScale repeats the placing for
 * a new dpi from the same 96 dpi values. Methods that send messages need the window to exist. Tree
 * nodes are made in TTreeNodes::Place, which keeps the node objects, the parents' child lists and
 * the map of tree items in step with the control.
 */
#include "app/window/ui/controls.h"

#include "app/window/ui/exception.h"
#include "app/window/ui/form_properties.h"

// Subclasses test their own names first and pass the rest up to here, so an unknown name ends in
// the exception instead of being ignored.
void TControl::SetProperty(const FormProperty& p) {
  if (p.name == "Left") {
    Left = PropertyNumber(Name, p);
  } else if (p.name == "Top") {
    Top = PropertyNumber(Name, p);
  } else if (p.name == "Width") {
    Width = PropertyNumber(Name, p);
  } else if (p.name == "Height") {
    Height = PropertyNumber(Name, p);
  } else if (p.name == "TabOrder") {
    TabOrder = PropertyNumber(Name, p);
  } else if (p.name == "Caption") {
    Caption = PropertyText(Name, p);
  } else {
    throw Exception(Name + ": no property " + p.name);
  }
}

void TControl::Update() { UpdateWindow(handle_); }

HWND TControl::CreateChild(const char* window_class, DWORD style, DWORD ex_style, HWND parent,
                           HFONT font, int dpi) {
  // Set first, because Scaled and ScaledSize read it. At 144 dpi a Left of 16 becomes 16 * 144 /
  // 96 = 24.
  dpi_ = dpi;
  const SIZE size = ScaledSize(font);
  handle_ = CreateWindowExA(ex_style, window_class, Caption.c_str(), WS_CHILD | WS_VISIBLE | style,
                            Scaled(Left), Scaled(Top), size.cx, size.cy, parent, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
  if (!handle_) {
    throw Exception(Name + ": cannot create the window (" + os::Win32ErrorText(GetLastError()) +
                    ")");
  }
  // A new control draws in the system font until told otherwise. It does not take the font over,
  // so the font has to live as long as it is used here.
  SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return handle_;
}

SIZE TControl::ScaledSize(HFONT) const { return SIZE{Scaled(Width), Scaled(Height)}; }

void TControl::ChangeScale(HFONT font, int dpi) {
  dpi_ = dpi;
  SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  const SIZE size = ScaledSize(font);
  // Worked out from the 96 dpi fields, not from the present place, so that repeated changes do not
  // add up rounding. SWP_NOZORDER keeps the order that Tab follows.
  SetWindowPos(handle_, nullptr, Scaled(Left), Scaled(Top), size.cx, size.cy,
               SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(handle_, nullptr, TRUE);
}

void TLabel::SetProperty(const FormProperty& p) {
  if (p.name == "AutoSize") {
    AutoSize = PropertyBool(Name, p);
  } else {
    TControl::SetProperty(p);
  }
}

SIZE TLabel::ScaledSize(HFONT font) const {
  // With AutoSize the form's Width and Height are ignored; the caption is measured in the font
  // passed in, so a change of dpi measures it anew.
  if (!AutoSize) return TControl::ScaledSize(font);
  // The size the static control will draw the text at, "&&" counted as one.
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  RECT r = {0, 0, 0, 0};
  DrawTextA(dc, Caption.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_LEFT);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

void TLabel::CreateWnd(HWND parent, HFONT font, int dpi) {
  CreateChild("STATIC", SS_LEFT, 0, parent, font, dpi);
}

void TCheckBox::SetProperty(const FormProperty& p) {
  if (p.name == "Checked") {
    // Only remembered here: BM_SETCHECK needs a window, so CreateWnd applies it.
    initially_checked_ = PropertyBool(Name, p);
  } else {
    TControl::SetProperty(p);
  }
}

void TCheckBox::CreateWnd(HWND parent, HFONT font, int dpi) {
  CreateChild("BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, 0, parent, font, dpi);
  SendMessageA(handle_, BM_SETCHECK, initially_checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Asks the window itself, since BS_AUTOCHECKBOX changes the tick on a click without this object
// taking part.
bool TCheckBox::Checked() const { return SendMessageA(handle_, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TCheckBox::SetEnabled(bool enabled) { EnableWindow(handle_, enabled ? TRUE : FALSE); }

void TTreeView::SetProperty(const FormProperty& p) {
  if (p.name == "Indent") {
    Indent = PropertyNumber(Name, p);
  } else if (p.name == "ParentColor") {
    ParentColor = PropertyBool(Name, p);
  } else if (p.name == "ShowLines") {
    ShowLines = PropertyBool(Name, p);
  } else if (p.name == "ShowButtons") {
    ShowButtons = PropertyBool(Name, p);
  } else if (p.name == "ShowRoot") {
    ShowRoot = PropertyBool(Name, p);
  } else {
    TControl::SetProperty(p);
  }
}

void TTreeView::CreateWnd(HWND parent, HFONT font, int dpi) {
  DWORD style = WS_TABSTOP;
  if (ShowLines) style |= TVS_HASLINES;
  if (ShowButtons) style |= TVS_HASBUTTONS;
  if (ShowRoot) style |= TVS_LINESATROOT;
  // A single border drawn the way the system draws it for edit-like controls.
  CreateChild(WC_TREEVIEWA, style, WS_EX_CLIENTEDGE, parent, font, dpi);
  SendMessageA(handle_, TVM_SETINDENT, static_cast<WPARAM>(Scaled(Indent)), 0);
  if (ParentColor) {
    SendMessageA(handle_, TVM_SETBKCOLOR, 0, static_cast<LPARAM>(GetSysColor(COLOR_BTNFACE)));
  }
}

void TTreeView::ChangeScale(HFONT font, int dpi) {
  // The base sets the new font and dpi_ first, and both steps below depend on them: the indent is
  // scaled again, and a height of -1 goes back to the one the control derives from its font.
  TControl::ChangeScale(font, dpi);
  SendMessageA(handle_, TVM_SETINDENT, static_cast<WPARAM>(Scaled(Indent)), 0);
  // The rows take the new font's height.
  SendMessageA(handle_, TVM_SETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
}

void TTreeNode::Expand(bool recurse) {
  // An open node is left as it is: the tree would lay out and scroll its
  // children again (under Wine each time, however many there are).
  const LRESULT state = SendMessageA(tree_->Handle(), TVM_GETITEMSTATE,
                                     reinterpret_cast<WPARAM>(item_), TVIS_EXPANDED);
  if (!(state & TVIS_EXPANDED))
    SendMessageA(tree_->Handle(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item_));
  // A node that was open already still passes the call on, as nodes below it may be closed.
  if (!recurse) return;
  for (TTreeNode* child : children_) child->Expand(true);
}

void TTreeNode::SetText(const std::string& text) {
  text_ = text;
  TVITEMA item = {};
  item.mask = TVIF_TEXT;
  item.hItem = item_;
  item.pszText = const_cast<char*>(text_.c_str());
  SendMessageA(tree_->Handle(), TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

void TTreeNode::MakeVisible() {
  SendMessageA(tree_->Handle(), TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item_));
}

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const std::string& text) {
  return Place(sibling ? sibling->Parent() : nullptr, TVI_LAST, text);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const std::string& text) {
  return Place(parent, TVI_LAST, text);
}

TTreeNode* TTreeNodes::Insert(TTreeNode* sibling, const std::string& text) {
  // The control inserts after an item, not before one, so the new node goes after the sibling's
  // predecessor. In A, B, C a node before C is placed after B; one before A finds no predecessor
  // and uses TVI_FIRST.
  LRESULT before = SendMessageA(tree_->Handle(), TVM_GETNEXTITEM, TVGN_PREVIOUS,
                                reinterpret_cast<LPARAM>(sibling->item_));
  return Place(sibling->Parent(), before ? reinterpret_cast<HTREEITEM>(before) : TVI_FIRST, text);
}

void TTreeNodes::BeginUpdate() {
  // Calls nest: only the step from 0 to 1 stops drawing, and only the step from 1 back to 0
  // resumes it, so two BeginUpdate calls need two EndUpdate calls.
  if (updating_++ == 0) SendMessageA(tree_->Handle(), WM_SETREDRAW, FALSE, 0);
}

void TTreeNodes::EndUpdate() {
  // An EndUpdate without its BeginUpdate does nothing, so the count cannot go below zero.
  if (updating_ == 0 || --updating_ > 0) return;
  SendMessageA(tree_->Handle(), WM_SETREDRAW, TRUE, 0);
  // Not every tree view redraws by itself once drawing is on again.
  InvalidateRect(tree_->Handle(), nullptr, FALSE);
}

TTreeNode* TTreeNodes::Find(HTREEITEM item) const {
  auto found = by_item_.find(item);
  return found == by_item_.end() ? nullptr : found->second;
}

std::vector<TTreeNode*> TTreeNodes::Roots() const {
  // In the tree's order: a node may have been inserted before another.
  std::vector<TTreeNode*> out;
  LRESULT item = SendMessageA(tree_->Handle(), TVM_GETNEXTITEM, TVGN_ROOT, 0);
  for (; item; item = SendMessageA(tree_->Handle(), TVM_GETNEXTITEM, TVGN_NEXT, item)) {
    if (TTreeNode* node = Find(reinterpret_cast<HTREEITEM>(item))) out.push_back(node);
  }
  return out;
}

TTreeNode* TTreeNodes::Place(TTreeNode* parent, HTREEITEM after, const std::string& text) {
  // Held here until the tree has accepted it: when the insertion fails, the exception frees the
  // node and no list has seen it.
  std::unique_ptr<TTreeNode> node(new TTreeNode(tree_, parent, text));
  TVINSERTSTRUCTA insert = {};
  insert.hParent = parent ? parent->item_ : TVI_ROOT;
  insert.hInsertAfter = after;
  insert.item.mask = TVIF_TEXT;
  insert.item.pszText = const_cast<char*>(node->text_.c_str());
  LRESULT item =
      SendMessageA(tree_->Handle(), TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert));
  if (!item) throw Exception(tree_->Name + ": the tree refused a new node");
  node->item_ = reinterpret_cast<HTREEITEM>(item);
  // Children are only ever added last.
  if (parent) parent->children_.push_back(node.get());
  by_item_[node->item_] = node.get();
  // Each node has its own allocation, so pointers handed out stay valid while the vector grows.
  nodes_.push_back(std::move(node));
  return nodes_.back().get();
}

TTreeNode* TTreeView::Selected() const {
  LRESULT item = SendMessageA(handle_, TVM_GETNEXTITEM, TVGN_CARET, 0);
  return item ? Items.Find(reinterpret_cast<HTREEITEM>(item)) : nullptr;
}

void TTreeView::Select(TTreeNode* node) {
  // A null node clears the selection.
  SendMessageA(handle_, TVM_SELECTITEM, TVGN_CARET,
               reinterpret_cast<LPARAM>(node ? node->ItemId() : nullptr));
}

TTreeNode* TTreeView::NodeAt(int x, int y) const {
  TVHITTESTINFO hit = {};
  hit.pt.x = x;
  hit.pt.y = y;
  LRESULT item = SendMessageA(handle_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  // The hit test also names an item for points on its indent, its button or beside it; TVHT_ONITEM
  // keeps only those on its icons or label.
  if (!item || !(hit.flags & TVHT_ONITEM)) return nullptr;
  return Items.Find(reinterpret_cast<HTREEITEM>(item));
}

TControl* NewControl(const std::string& class_name, TComponent* owner) {
  // The constructor has already handed the object to `owner`, so the caller must not delete the
  // returned pointer.
  if (class_name == "TLabel") return new TLabel(owner);
  if (class_name == "TTreeView") return new TTreeView(owner);
  if (class_name == "TCheckBox") return new TCheckBox(owner);
  return nullptr;
}
