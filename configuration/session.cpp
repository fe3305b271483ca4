#include "configuration/session.h"
