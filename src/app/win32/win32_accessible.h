#pragma once
// What screen readers are told of the Win32 window's controls. A reader asks a control for its
// IAccessible with WM_GETOBJECT; each control answers with the system's own object for it, wrapped so
// that the name, the description and the state are the window logic's: a box or list is named by its
// label (or by its own name in the control table), not by its text; a mode button of the mode in
// force, and BtnPWR while the chip is powered down, are pressed in; a parked control is invisible and
// off screen, though the window itself stays shown, as a parked control must. The labels, which the
// window paints rather than makes, are simple elements (static text) of the window's own object.
#include <windows.h>
// oleacc.h needs windows.h before it.
#include <oleacc.h>

#include <memory>
#include <string>
#include <vector>

namespace win32face {

/// What one control tells a screen reader; the window keeps it up to date.
struct AccessibleFacts {
    std::wstring name;
    std::wstring description;
    bool stateOn = false;  ///< pressed in (a button that holds a state)
    bool exposed = true;   ///< shown and in sight
    RECT area{};           ///< a painted element: where it was last painted, in its window's client area
};

/// The painted elements of a window, in the order a reader walks them.
using PaintedElements = std::vector<std::shared_ptr<AccessibleFacts>>;

/// Makes `control` answer WM_GETOBJECT with the system's object for it, named and stated from `facts`.
/// A reader may hold the object longer than the window lives: once the window's facts are gone, every
/// call on it fails with CO_E_OBJNOTCONNECTED. Late-bound clients (IDispatch) reach the same answers
/// through IAccessible's type information, or where the system has no type library for it, through
/// the interface's DISPIDs of the properties a reader reads.
void answerScreenReaders(HWND control, std::weak_ptr<const AccessibleFacts> facts);

/// WM_GETOBJECT's answer that hands `object` to the reader that asked (COM marshals it across); 0 where
/// the system cannot.
LRESULT lresultFor(IAccessible* object, WPARAM wParam);

/// The object a control hands a screen reader on WM_GETOBJECT, before COM marshals it across to the
/// reader; null for a window that answers readers no differently. The caller owns the reference.
IAccessible* accessibleObjectOf(HWND control);

/// The object a window that paints `elements` itself hands a screen reader on WM_GETOBJECT: the
/// system's for the window (its child windows first), then one simple element of each of `elements`,
/// with the child id that follows the child windows'. Once the elements are gone, as after
/// accessibleObjectOf, every call fails with CO_E_OBJNOTCONNECTED. The caller owns the reference.
IAccessible* accessibleObjectOf(HWND window, std::weak_ptr<const AccessibleFacts> facts,
                                std::weak_ptr<const PaintedElements> elements);

}  // namespace win32face
