// OLE umbrella: COM base services and automation's IDispatch.
#pragma once

#include "objbase.h"
#include "oaidl.h"
