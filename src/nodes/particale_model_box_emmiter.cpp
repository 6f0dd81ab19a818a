#include "nodes/particale_model_box_emmiter.h"

// The box emitter shares the point model emitter's data, defaults and scene-file keys; only
// its spawn position differs.
