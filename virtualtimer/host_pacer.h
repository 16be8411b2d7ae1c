#pragma once

// The pacer the drop-in library waits with: the real library's own on the
// platform it is built for, so that it times its exchanges as that one does.
#include "lanvik/internal/pacer.h"

namespace virtualtimer {

lanvik::Pacer& host_pacer();

}  // namespace virtualtimer
