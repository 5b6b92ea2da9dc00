#pragma once
#include <QString>

// The program's version as the build states it (the CMake project version).
QString velmarondVersion();
