// What the extension-module test and its tiny library agree on.
#pragma once

constexpr int kExtProbeMagic = 0x5a50;
constexpr int kExtProbeResourceId = 4711;
constexpr int kExtProbeBitmapId = 4712;
