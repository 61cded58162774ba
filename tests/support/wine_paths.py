"""Paths as the Windows programs of the Wine tests see them, for the test
scripts of every folder: they put tests/support on their module path."""

from pathlib import Path


def windows_path(path: Path) -> str:
    """The path as Wine's Z: drive shows the Linux file system."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")
