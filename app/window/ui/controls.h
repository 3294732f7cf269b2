// The controls a form is made of, each a thin typed wrapper over a Win32
// control. Their properties come from the form resource (form_resource.h); the
// window is created when the form creates its components.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/window/ui/component.h"
#include "app/window/ui/form_resource.h"
#include "app/window/ui/win32.h"

class TControl : public TComponent {
 public:
  const char* ClassName() const override { return "TControl"; }
  HWND Handle() const { return handle_; }
  // Paints what is invalid of the control now, rather than when the loop is idle.
  void Update();

  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  int TabOrder = -1;  // windowed controls that take focus only
  std::string Caption;

  // One property from the form resource; throws Exception for one it lacks.
  virtual void SetProperty(const FormProperty& property);
  // Creates the window as a child of `parent`, in the parent's font, its
  // place and size (given at 96 dpi) scaled to `dpi`.
  virtual void CreateWnd(HWND parent, HFONT font, int dpi) = 0;
  // Placed and sized again for another dpi, in the font made for it.
  virtual void ChangeScale(HFONT font, int dpi);

 protected:
  explicit TControl(TComponent* owner) : TComponent(owner) {}
  HWND CreateChild(const char* window_class, DWORD style, DWORD ex_style, HWND parent, HFONT font,
                   int dpi);
  int Scaled(int pixels) const { return MulDiv(pixels, dpi_, 96); }
  // The size in pixels at the current dpi.
  virtual SIZE ScaledSize(HFONT font) const;

  HWND handle_ = nullptr;  // destroyed with its parent window
  int dpi_ = 96;
};

// A text; "&&" shows as one "&". It takes no focus.
class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* owner) : TControl(owner) {}
  const char* ClassName() const override { return "TLabel"; }
  void SetProperty(const FormProperty& property) override;
  void CreateWnd(HWND parent, HFONT font, int dpi) override;

  bool AutoSize = true;  // the label takes the size of its text

 protected:
  SIZE ScaledSize(HFONT font) const override;
};

class TCheckBox : public TControl {
 public:
  explicit TCheckBox(TComponent* owner) : TControl(owner) {}
  const char* ClassName() const override { return "TCheckBox"; }
  void SetProperty(const FormProperty& property) override;
  void CreateWnd(HWND parent, HFONT font, int dpi) override;

  // Whether the box is ticked now.
  bool Checked() const;
  // A disabled box takes no click and no key.
  void SetEnabled(bool enabled);

 private:
  bool initially_checked_ = false;
};

class TTreeView;

class TTreeNode {
 public:
  const std::string& Text() const { return text_; }
  TTreeNode* Parent() const { return parent_; }
  HTREEITEM ItemId() const { return item_; }
  const std::vector<TTreeNode*>& Children() const { return children_; }
  // Opens the node; with `recurse` every node below it too.
  void Expand(bool recurse);
  void SetText(const std::string& text);
  // Scrolls the tree, and opens the nodes above, so that the node is in view.
  void MakeVisible();

 private:
  friend class TTreeNodes;
  TTreeNode(TTreeView* tree, TTreeNode* parent, std::string text)
      : tree_(tree), parent_(parent), text_(std::move(text)) {}

  TTreeView* tree_;
  TTreeNode* parent_;
  std::string text_;
  HTREEITEM item_ = nullptr;
  std::vector<TTreeNode*> children_;
};

// The nodes of one tree view. Nodes live until the tree goes.
class TTreeNodes {
 public:
  explicit TTreeNodes(TTreeView* tree) : tree_(tree) {}
  // A node after the last one on the level of `sibling` (the top level when
  // null). Throws Exception when the tree refuses it.
  TTreeNode* Add(TTreeNode* sibling, const std::string& text);
  // A node after the last child of `parent` (the top level when null).
  TTreeNode* AddChild(TTreeNode* parent, const std::string& text);
  // A node on the level of `sibling`, just before it.
  TTreeNode* Insert(TTreeNode* sibling, const std::string& text);
  size_t Count() const { return nodes_.size(); }
  // Between these the tree is neither laid out nor drawn: nodes made in a
  // batch cost the tree's layout once, at the last EndUpdate, not once each.
  void BeginUpdate();
  void EndUpdate();
  // The node of a tree item, or null.
  TTreeNode* Find(HTREEITEM item) const;
  // The top-level nodes in their order.
  std::vector<TTreeNode*> Roots() const;

 private:
  TTreeNode* Place(TTreeNode* parent, HTREEITEM after, const std::string& text);

  TTreeView* tree_;
  std::vector<std::unique_ptr<TTreeNode>> nodes_;
  std::map<HTREEITEM, TTreeNode*> by_item_;
  int updating_ = 0;
};

class TTreeView : public TControl {
 public:
  explicit TTreeView(TComponent* owner) : TControl(owner), Items(this) {}
  const char* ClassName() const override { return "TTreeView"; }
  void SetProperty(const FormProperty& property) override;
  void CreateWnd(HWND parent, HFONT font, int dpi) override;
  void ChangeScale(HFONT font, int dpi) override;

  TTreeNodes Items;
  // The selected node, or null.
  TTreeNode* Selected() const;
  void Select(TTreeNode* node);
  // The node at a point of the tree's client area, or null.
  TTreeNode* NodeAt(int x, int y) const;

  int Indent = 19;
  bool ParentColor = false;  // false: the system's window background
  bool ShowLines = true;
  bool ShowButtons = true;
  bool ShowRoot = true;
};

// A new control of a class the form resource names, owned by `owner`; null for
// a class the layer does not have.
TControl* NewControl(const std::string& class_name, TComponent* owner);
