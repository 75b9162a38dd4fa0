#pragma once
// EncodePng and PngEffort are part of the PNG module, resource/png_image.h.
// This header only forwards to it for the callers that include it by this
// name.

#include "resource/png_image.h"
