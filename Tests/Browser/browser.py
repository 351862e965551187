"""What the browser tests share: the record of their checks and the headless
Chromium they drive, started as the tests start it."""

from selenium import webdriver


class Checks:
    """Every check counted; the failed ones kept with where and what."""

    def __init__(self):
        self.failures = []
        self.count = 0

    def that(self, condition, where, what):
        self.count += 1
        if not condition:
            self.failures.append(f"{where}: {what}")
        return condition


def chromium_options(chromium, *flags):
    """Headless Chromium at `chromium`, its console kept, with `flags` besides."""
    options = webdriver.ChromeOptions()
    # As root in a container: no sandbox, and no reliance on a small /dev/shm.
    for flag in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu", "--hide-scrollbars",
                 "--lang=en-US") + flags:
        options.add_argument(flag)
    options.binary_location = chromium
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return options
