// COM base services; see combaseapi.h.
#pragma once

#include "combaseapi.h"
#include "objidl.h"
