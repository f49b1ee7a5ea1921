// CCmdTarget: the root of message maps and command routing.
#include "afxwin.h"

// Routes a command to its handler: OnCmdMsg starts at the table GetMessageMap returns and follows
// the base-map functions until an entry matches. CCmdTarget's own table ends the chain, as it
// names no base and holds just the end marker.
IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* PASCAL CCmdTarget::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {{0, 0, 0, 0, AfxSig_end, nullptr}};
    static const AFX_MSGMAP messageMap = {nullptr, &_messageEntries[0]};
    return &messageMap;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void*, void*)
{
    // Commands are ON_COMMAND entries: code CN_COMMAND and an id within the entry's range.
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->nSig != AfxSig_end; ++e) {
            // Both ends of the range match: an entry with nID 100 and nLastID 102 takes 100, 101
            // and 102.
            if (e->nMessage == WM_COMMAND && e->nCode == static_cast<UINT>(nCode) && nID >= e->nID &&
                nID <= e->nLastID) {
                // The signature decides how the handler is called. An entry with a signature other
                // than these two is passed over and the search goes on.
                if (e->nSig == AfxSigCmd_v) {
                    auto pfn = AfxPmsgAs<void (CCmdTarget::*)()>(e->pfn);
                    (this->*pfn)();
                    return TRUE;
                }
                if (e->nSig == AfxSigCmd_RANGE) {
                    auto pfn = AfxPmsgAs<void (CCmdTarget::*)(UINT)>(e->pfn);
                    (this->*pfn)(nID);
                    return TRUE;
                }
            }
        }
    }
    return FALSE;
}
