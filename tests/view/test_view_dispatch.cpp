#include "tests/view/view_test_support.h"
