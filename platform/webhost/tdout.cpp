#include "platform/webhost/tdout.h"

#include <iostream>

std::ostream& tdout = std::cerr;
std::atomic<bool> tdoutEnabled{false};
std::atomic<bool> tdoutSwitch{true};
std::mutex DOUTMutex;

void tdoutWrite(const std::string& text)
{
	if (!tdoutEnabled || !tdoutSwitch)
		return;
	std::lock_guard<std::mutex> lock(DOUTMutex);
	tdout << text << std::flush;
}
