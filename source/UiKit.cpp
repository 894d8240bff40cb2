#include "UiKit.h"
