// The program entry point an MFC application expects the class library to supply: it hands the
// command line to AfxWinMain, which runs the application object's InitInstance and message pump.
// This is a static archive linked after the program's own objects, so the linker takes this main
// only when the program has none: a program that writes its own main keeps it.
#include <afxwin.h>

int main(int argc, char** argv)
{
    return AfxWinMain(argc, argv);
}
