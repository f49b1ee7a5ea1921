// DirectX Media Objects: interfaces, results, the registry and the stream type helpers.
#pragma once

#include "mediaerr.h"
#include "mediaobj.h"
#include "dmoreg.h"
#include "dmort.h"
