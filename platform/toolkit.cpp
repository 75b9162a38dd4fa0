#include "platform/toolkit.h"

#include "platform/failure.h"

namespace nemivar {

void Services::CopyImageToClipboard(const ClipboardImage& /*image*/) {
  throw Failure(FailureKind::DeviceUnavailable, u"clipboard");
}

}  // namespace nemivar
