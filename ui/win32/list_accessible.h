// The entry list as the system's accessibility interfaces see it. The list
// box stores no strings, so the system's own proxy has no text for its rows;
// the window serves this object from WM_GETOBJECT instead. Rows are simple
// children numbered from 1, as the list box numbers them in its focus and
// selection events, and each row's text is read only when asked for, so a
// list of any length costs nothing until a client reads it.
#pragma once

#include <oleacc.h>
#include <windows.h>

namespace fennotra::win32 {

class EntryList;

// Created with one reference, held by the list; `disconnect` is called when
// the list box goes away, after which a client still holding it gets errors.
class ListAccessible : public IAccessible {
public:
    ListAccessible(HWND listBox, const EntryList* list);
    void disconnect();

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IDispatch: no type information; clients use the IAccessible methods.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override;
    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override;
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override;
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override;
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override;
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override;
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override;
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override;
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override;
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override;
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override;
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override;
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override;
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override;
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override;
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                          VARIANT child) override;
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override;
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override;
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override;
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override;
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override;

private:
    virtual ~ListAccessible() = default;
    // How each question starts: every answer's place there (E_POINTER if
    // not) and emptied, so that no failure leaves stale data in it, and the
    // list still attached (RPC_E_DISCONNECTED if not).
    template <typename... Answers> HRESULT begin(Answers*... answers) const;
    // The same, and the child asked about one that exists (E_INVALIDARG if
    // not): `id` is 0 for the list itself, row + 1 for a row.
    template <typename... Answers>
    HRESULT begin(const VARIANT& child, long* id, Answers*... answers) const;
    // A question the list has no answer to: the answers emptied, and
    // DISP_E_MEMBERNOTFOUND while attached.
    template <typename... Answers> HRESULT noAnswer(Answers*... answers) const;
    long rowCount() const;

    LONG references_ = 1;
    HWND listBox_;
    const EntryList* list_;
};

} // namespace fennotra::win32
