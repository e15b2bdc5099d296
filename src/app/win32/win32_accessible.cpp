#include "app/win32/win32_accessible.h"

#include <oleacc.h>

#include <type_traits>
#include <unordered_map>
#include <utility>

#include "app/win32/win32_library.h"

namespace win32face {

namespace {

/// IAccessible's members a late-bound reader reads by name, with their DISPIDs.
constexpr std::pair<const wchar_t*, DISPID> kMembers[] = {
    {L"accName", DISPID_ACC_NAME},   {L"accDescription", DISPID_ACC_DESCRIPTION},
    {L"accValue", DISPID_ACC_VALUE}, {L"accState", DISPID_ACC_STATE},
    {L"accRole", DISPID_ACC_ROLE},   {L"accChildCount", DISPID_ACC_CHILDCOUNT},
};

/// IAccessible's type information from the system's Accessibility type library (oleacc), once per
/// process: the interface as described, which DispInvoke calls through the object's own vtable.
/// What this object needs of oleacc and oleaut32, loaded the first time a reader asks: a window that
/// no reader looks at never loads OLE (under Wine its libraries take a good part of a start).
struct Ole {
    decltype(&::CreateStdAccessibleObject) createStdAccessibleObject = nullptr;
    decltype(&::LresultFromObject) lresultFromObject = nullptr;
    decltype(&::LoadRegTypeLib) loadRegTypeLib = nullptr;
    decltype(&::LoadTypeLib) loadTypeLib = nullptr;
    decltype(&::DispGetIDsOfNames) dispGetIDsOfNames = nullptr;
    decltype(&::DispInvoke) dispInvoke = nullptr;
    decltype(&::VariantChangeType) variantChangeType = nullptr;
    decltype(&::SysAllocStringLen) sysAllocStringLen = nullptr;
};

template <class Fn>
void find(Fn& fn, HMODULE library, const char* name) {
    fn = libraryFunction<std::remove_pointer_t<Fn>>(library, name);
}

const Ole& ole() {
    static const Ole functions = [] {
        Ole o;
        HMODULE acc = LoadLibraryW(L"oleacc.dll");
        HMODULE aut = LoadLibraryW(L"oleaut32.dll");
        find(o.createStdAccessibleObject, acc, "CreateStdAccessibleObject");
        find(o.lresultFromObject, acc, "LresultFromObject");
        find(o.loadRegTypeLib, aut, "LoadRegTypeLib");
        find(o.loadTypeLib, aut, "LoadTypeLib");
        find(o.dispGetIDsOfNames, aut, "DispGetIDsOfNames");
        find(o.dispInvoke, aut, "DispInvoke");
        find(o.variantChangeType, aut, "VariantChangeType");
        find(o.sysAllocStringLen, aut, "SysAllocStringLen");
        return o;
    }();
    return functions;
}

/// VariantInit, which is no more than this.
void emptyVariant(VARIANT* v) {
    v->vt = VT_EMPTY;
}

ITypeInfo* accessibleTypeInfo() {
    static ITypeInfo* const info = [] {
        ITypeLib* library = nullptr;
        const Ole& o = ole();
        if (!o.loadRegTypeLib || !o.loadTypeLib ||
            (FAILED(o.loadRegTypeLib(LIBID_Accessibility, 1, 1, LOCALE_NEUTRAL, &library)) &&
             FAILED(o.loadTypeLib(L"oleacc.dll", &library)))) {
            return static_cast<ITypeInfo*>(nullptr);
        }
        ITypeInfo* found = nullptr;
        library->GetTypeInfoOfGuid(IID_IAccessible, &found);
        library->Release();
        return found;
    }();
    return info;
}

/// What the window procedure put in front of a control's own keeps of it: what the control tells
/// readers, and the control's own procedure, which it passes every message on to. Kept in the process by
/// handle, for the thread whose windows they are (their procedures run there): a window property would
/// cost Wine a request to its server at every message the control gets.
struct Subclassed {
    std::weak_ptr<const AccessibleFacts> facts;
    WNDPROC next = nullptr;
};

std::unordered_map<HWND, Subclassed>& subclassed() {
    thread_local std::unordered_map<HWND, Subclassed> controls;
    return controls;
}

/// The system's accessible object for a control, with the name, description and state replaced where
/// the window has its own; everything else is the system's (none where the system has no object).
class NamedAccessible final : public IAccessible {
  public:
    NamedAccessible(IAccessible* system, std::weak_ptr<const AccessibleFacts> facts, HWND window = nullptr,
                    std::weak_ptr<const PaintedElements> elements = {})
        : system_(system), facts_(std::move(facts)), window_(window), elements_(std::move(elements)) {}

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IAccessible) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        // Only what this object is: another interface of the system's object would be another
        // object's identity, which COM's marshalling of this one must not meet.
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // IDispatch: our own, so that a late-bound client hears the same as an early-bound one
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = accessibleTypeInfo() ? 1 : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT i, LCID, ITypeInfo** info) override {
        if (!info) return E_POINTER;
        *info = nullptr;
        if (i != 0) return DISP_E_BADINDEX;
        if (!accessibleTypeInfo()) return E_NOTIMPL;
        accessibleTypeInfo()->AddRef();
        *info = accessibleTypeInfo();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        if (accessibleTypeInfo()) return ole().dispGetIDsOfNames(accessibleTypeInfo(), names, count, ids);
        // Without the system's type library (Wine has none), the interface's own DISPIDs.
        if (!names || !ids || count == 0) return E_INVALIDARG;
        for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        for (const auto& [name, id] : kMembers) {
            if (lstrcmpiW(names[0], name) == 0) {
                ids[0] = id;
                return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
            }
        }
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argError) override {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        if (accessibleTypeInfo()) {
            return ole().dispInvoke(static_cast<IAccessible*>(this), accessibleTypeInfo(), id, flags, params,
                                    result, exception, argError);
        }
        // The property reads a late-bound reader makes, through this object's own methods.
        if (!(flags & DISPATCH_PROPERTYGET) || !params || !result) return DISP_E_MEMBERNOTFOUND;
        VARIANT child{};
        child.vt = VT_I4;
        child.lVal = CHILDID_SELF;
        if (params->cArgs >= 1) {
            if (!ole().variantChangeType ||
                FAILED(ole().variantChangeType(&child, &params->rgvarg[params->cArgs - 1], 0, VT_I4))) {
                if (argError) *argError = 0;
                return DISP_E_TYPEMISMATCH;
            }
        }
        emptyVariant(result);
        BSTR text = nullptr;
        HRESULT hr = DISP_E_MEMBERNOTFOUND;
        switch (id) {
            case DISPID_ACC_NAME:
                hr = get_accName(child, &text);
                break;
            case DISPID_ACC_DESCRIPTION:
                hr = get_accDescription(child, &text);
                break;
            case DISPID_ACC_VALUE:
                hr = get_accValue(child, &text);
                break;
            case DISPID_ACC_STATE:
                return get_accState(child, result);
            case DISPID_ACC_ROLE:
                return get_accRole(child, result);
            case DISPID_ACC_CHILDCOUNT:
                result->vt = VT_I4;
                return get_accChildCount(&result->lVal);
            default:
                return DISP_E_MEMBERNOTFOUND;
        }
        if (SUCCEEDED(hr)) {
            result->vt = VT_BSTR;
            result->bstrVal = text;
        }
        return hr;
    }

    // IAccessible: the three answers of our own, for the control itself
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        const auto facts = facts_.lock();
        if (!facts) return CO_E_OBJNOTCONNECTED;
        if (const auto painted = element(child)) return give(painted->name, name);
        if (!self(child) || facts->name.empty())
            return system_ ? system_->get_accName(child, name) : E_NOTIMPL;
        return give(facts->name, name);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
        const auto facts = facts_.lock();
        if (!facts) return CO_E_OBJNOTCONNECTED;
        if (const auto painted = element(child)) return give(painted->description, description);
        if (!self(child) || facts->description.empty())
            return system_ ? system_->get_accDescription(child, description) : E_NOTIMPL;
        return give(facts->description, description);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        const auto facts = facts_.lock();
        if (!facts) return CO_E_OBJNOTCONNECTED;
        if (!state) return E_POINTER;
        if (const auto painted = element(child)) {
            emptyVariant(state);
            state->vt = VT_I4;
            state->lVal = STATE_SYSTEM_READONLY;
            if (!painted->exposed) state->lVal |= STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN;
            return S_OK;
        }
        if (!system_) {
            emptyVariant(state);
            state->vt = VT_I4;
            state->lVal = 0;
        }
        const HRESULT hr =
            system_ ? system_->get_accState(child, state) : (self(child) ? S_OK : E_INVALIDARG);
        if (FAILED(hr) || !self(child) || state->vt != VT_I4) return hr;
        if (facts->stateOn) state->lVal |= STATE_SYSTEM_PRESSED | STATE_SYSTEM_CHECKED;
        if (!facts->exposed) state->lVal |= STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN;
        return hr;
    }

    // IAccessible: the system's
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        if (gone()) return CO_E_OBJNOTCONNECTED;
        return system_ ? system_->get_accParent(parent) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
        if (gone()) return CO_E_OBJNOTCONNECTED;
        const auto elements = elements_.lock();
        if (!elements) return system_ ? system_->get_accChildCount(count) : E_NOTIMPL;
        if (!count) return E_POINTER;
        *count = childWindows() + static_cast<long>(elements->size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        if (gone()) return CO_E_OBJNOTCONNECTED;
        if (element(child)) {
            // A simple element: it has no object of its own, its parent answers for it.
            if (!out) return E_POINTER;
            *out = nullptr;
            return S_FALSE;
        }
        return system_ ? system_->get_accChild(child, out) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        if (gone()) return CO_E_OBJNOTCONNECTED;
        return system_ ? system_->get_accValue(child, value) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (gone()) return CO_E_OBJNOTCONNECTED;
        if (element(child)) {
            if (!role) return E_POINTER;
            emptyVariant(role);
            role->vt = VT_I4;
            role->lVal = ROLE_SYSTEM_STATICTEXT;
            return S_OK;
        }
        return system_ ? system_->get_accRole(child, role) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
        if (gone()) return CO_E_OBJNOTCONNECTED;
        return system_ ? system_->get_accHelp(child, help) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
        if (gone()) return CO_E_OBJNOTCONNECTED;
        return system_ ? system_->get_accHelpTopic(file, child, topic) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
        if (gone()) return CO_E_OBJNOTCONNECTED;
        return system_ ? system_->get_accKeyboardShortcut(child, shortcut) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override {
        if (gone()) return CO_E_OBJNOTCONNECTED;
        return system_ ? system_->get_accFocus(child) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
        if (gone()) return CO_E_OBJNOTCONNECTED;
        return system_ ? system_->get_accSelection(children) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        if (gone()) return CO_E_OBJNOTCONNECTED;
        return system_ ? system_->get_accDefaultAction(child, action) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
        if (gone()) return CO_E_OBJNOTCONNECTED;
        return system_ ? system_->accSelect(flags, child) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                          VARIANT child) override {
        if (gone()) return CO_E_OBJNOTCONNECTED;
        if (const auto painted = element(child)) {
            if (!left || !top || !width || !height) return E_POINTER;
            POINT corner{painted->area.left, painted->area.top};
            ClientToScreen(window_, &corner);
            *left = corner.x;
            *top = corner.y;
            *width = painted->area.right - painted->area.left;
            *height = painted->area.bottom - painted->area.top;
            return S_OK;
        }
        return system_ ? system_->accLocation(left, top, width, height, child) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
        if (gone()) return CO_E_OBJNOTCONNECTED;
        return system_ ? system_->accNavigate(direction, start, end) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override {
        if (gone()) return CO_E_OBJNOTCONNECTED;
        const auto elements = elements_.lock();
        if (!elements) return system_ ? system_->accHitTest(x, y, child) : E_NOTIMPL;
        if (!child) return E_POINTER;
        POINT at{x, y};
        ScreenToClient(window_, &at);
        RECT client{};
        GetClientRect(window_, &client);
        HRESULT hr = S_OK;
        if (system_) {
            hr = system_->accHitTest(x, y, child);
        } else {
            // Without the system's object (Wine has none for a window of its own class): the window
            // itself where no child window is, else nothing this object can hand out.
            emptyVariant(child);
            if (!PtInRect(&client, at)) return S_FALSE;
            child->vt = VT_I4;
            child->lVal = CHILDID_SELF;
            if (ChildWindowFromPointEx(window_, at, CWP_SKIPINVISIBLE) != window_) return S_FALSE;
        }
        // On the window's own ground, a label painted there is what the point is on.
        if (hr != S_OK || !self(*child)) return hr;
        const long count = childWindows();
        for (std::size_t i = 0; i < elements->size(); ++i) {
            const AccessibleFacts& painted = *(*elements)[i];
            if (painted.exposed && PtInRect(&painted.area, at)) {
                child->lVal = count + 1 + static_cast<long>(i);
                break;
            }
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        if (gone()) return CO_E_OBJNOTCONNECTED;
        return system_ ? system_->accDoDefaultAction(child) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
        if (gone()) return CO_E_OBJNOTCONNECTED;
        return system_ ? system_->put_accName(child, name) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
        if (gone()) return CO_E_OBJNOTCONNECTED;
        return system_ ? system_->put_accValue(child, value) : E_NOTIMPL;
    }

  private:
    ~NamedAccessible() {
        if (system_) system_->Release();
    }

    /// The window's facts went with the window: a reader's late call gets nothing of it.
    bool gone() const { return facts_.expired(); }
    /// The children the system counts for the window: its child windows.
    long childWindows() const {
        long count = 0;
        if (system_ && SUCCEEDED(system_->get_accChildCount(&count))) return count;
        for (HWND c = GetWindow(window_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ++count;
        return count;
    }
    /// The painted element a child id stands for: the ids after the system's children's.
    std::shared_ptr<const AccessibleFacts> element(const VARIANT& child) const {
        if (child.vt != VT_I4 || child.lVal <= 0) return nullptr;
        const auto elements = elements_.lock();
        if (!elements) return nullptr;
        const long index = child.lVal - childWindows() - 1;
        if (index < 0 || index >= static_cast<long>(elements->size())) return nullptr;
        return (*elements)[static_cast<std::size_t>(index)];
    }
    static bool self(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }
    static HRESULT give(const std::wstring& text, BSTR* out) {
        if (!out) return E_POINTER;
        if (!ole().sysAllocStringLen) return E_OUTOFMEMORY;
        *out = ole().sysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    IAccessible* system_;
    std::weak_ptr<const AccessibleFacts> facts_;
    HWND window_;
    std::weak_ptr<const PaintedElements> elements_;
    LONG references_ = 1;
};

LRESULT CALLBACK controlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto found = subclassed().find(control);
    if (found == subclassed().end()) return DefWindowProcW(control, message, wParam, lParam);
    const WNDPROC next = found->second.next;
    if (message == WM_GETOBJECT && static_cast<LONG>(lParam) == static_cast<LONG>(OBJID_CLIENT)) {
        if (IAccessible* named = accessibleObjectOf(control)) {
            const LRESULT result = lresultFor(named, wParam);
            named->Release();
            if (result) return result;
        }
    }
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(next));
        subclassed().erase(control);
    }
    return CallWindowProcW(next, control, message, wParam, lParam);
}

}  // namespace

IAccessible* accessibleObjectOf(HWND control) {
    const auto found = subclassed().find(control);
    if (found == subclassed().end()) return nullptr;
    const std::weak_ptr<const AccessibleFacts> facts = found->second.facts;
    // The system's object answers the rest; where the system has none for the control, the window's
    // own answers stand alone.
    IAccessible* system = nullptr;
    if (!ole().createStdAccessibleObject ||
        FAILED(ole().createStdAccessibleObject(control, OBJID_CLIENT, IID_IAccessible,
                                               reinterpret_cast<void**>(&system)))) {
        system = nullptr;
    }
    return new NamedAccessible(system, facts);
}

IAccessible* accessibleObjectOf(HWND window, std::weak_ptr<const AccessibleFacts> facts,
                                std::weak_ptr<const PaintedElements> elements) {
    IAccessible* system = nullptr;
    if (!ole().createStdAccessibleObject ||
        FAILED(ole().createStdAccessibleObject(window, OBJID_CLIENT, IID_IAccessible,
                                               reinterpret_cast<void**>(&system)))) {
        system = nullptr;
    }
    return new NamedAccessible(system, std::move(facts), window, std::move(elements));
}

void answerScreenReaders(HWND control, std::weak_ptr<const AccessibleFacts> facts) {
    // Held until the window procedure put in front of the control's own sees the control go
    // (WM_NCDESTROY).
    Subclassed& entry = subclassed()[control];
    entry.facts = std::move(facts);
    entry.next = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&controlProc)));
}

LRESULT lresultFor(IAccessible* object, WPARAM wParam) {
    return ole().lresultFromObject ? ole().lresultFromObject(IID_IAccessible, wParam, object) : 0;
}

}  // namespace win32face
