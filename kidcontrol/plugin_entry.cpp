// The factory webhost looks up when it loads the kid-control plug-in.
#include "kidcontrol/kid_servlet.h"

extern "C" Servlet* createServlet() { return new kidcontrol::KidServlet; }
