// The duration query: the length of a ringtone file without a window, through a temporary engine,
// or beside the content of the device when a player has it up.
#include "ZorbelPlayWnd.h"

#include "EmuLibrary.h"
#include "MmfPlayer.h"

long CZorbelPlayWnd::GetMmfDuration(CString strPath)
{
    // Bound already unless no host window has been constructed yet.
    if (lstrcmpW(g_EmuLibrary.GetPath(), u"M5_EmuMapi30.dll") != 0)
        g_EmuLibrary.Load(u"M5_EmuMapi30.dll");

    // A device that is up belongs to a player whose ringtone may be playing: the length is read
    // beside it rather than by starting the device anew, which would cut that ringtone off.
    if (Mapi_EmuGetInfo(2) == 2)
        return CMmfPlayer::MeasureLength(strPath, FALSE, TRUE, TRUE);

    CMmfPlayer player;
    player.GetEmuInfo(0);
    player.SetEmuMode(0);
    // No window: the query posts no events.
    if (!player.InitDevice(48000, 1, 0x81, nullptr))
        return 0;
    if (player.Load(FALSE, TRUE, TRUE, &strPath) != 0) {
        player.Shutdown();
        return 0;
    }
    long lLength = player.GetLength();
    player.Shutdown();
    return lLength;
}
