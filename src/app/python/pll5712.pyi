# Type stub of the pll5712 extension module; filled in as the module's API settles.
from typing import Any

def __getattr__(name: str) -> Any: ...
