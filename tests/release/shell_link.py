"""Reads the property store of a shell link (.lnk) file, as the shell-link
format lays it out: the 76-byte header with its flags, the optional target
ID list, link information and strings, then the extra data blocks, of which
the property store block (signature 0xA0000009) holds serialized property
storages ("1SPS"), each a format ID followed by its numbered values."""

import struct
import uuid

PROPERTY_STORE_BLOCK = 0xA0000009
VT_LPWSTR = 0x1F
# System.AppUserModel.ID
APP_USER_MODEL_ID = (uuid.UUID("9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3"), 5)


class BadLink(Exception):
    pass


def properties(data: bytes) -> dict:
    """(format ID, property ID) -> value of every numbered property whose
    value is a string (other types map to their type number)."""
    if len(data) < 76 or struct.unpack_from("<I", data, 0)[0] != 0x4C:
        raise BadLink("not a shell link: its header is missing")
    flags = struct.unpack_from("<I", data, 20)[0]
    at = 76
    if flags & 0x1:  # HasLinkTargetIDList
        at += 2 + struct.unpack_from("<H", data, at)[0]
    if flags & 0x2:  # HasLinkInfo
        at += struct.unpack_from("<I", data, at)[0]
    unicode = bool(flags & 0x80)
    for bit in (0x4, 0x8, 0x10, 0x20, 0x40):  # name, relative path, working folder, arguments, icon
        if flags & bit:
            count = struct.unpack_from("<H", data, at)[0]
            at += 2 + count * (2 if unicode else 1)
    found = {}
    while at + 4 <= len(data):
        size = struct.unpack_from("<I", data, at)[0]
        if size < 4:
            break  # the terminal block
        if size < 8 or at + size > len(data):
            raise BadLink(f"an extra data block of {size} bytes at {at} runs past the file")
        signature = struct.unpack_from("<I", data, at + 4)[0]
        if signature == PROPERTY_STORE_BLOCK:
            found.update(_storages(data[at + 8:at + size]))
        at += size
    return found


def _storages(block: bytes) -> dict:
    found = {}
    at = 0
    while at + 4 <= len(block):
        size = struct.unpack_from("<I", block, at)[0]
        if size == 0:
            break
        storage = block[at:at + size]
        if len(storage) < 24 or storage[4:8] != b"1SPS":
            raise BadLink("a property storage without its 1SPS version")
        format_id = uuid.UUID(bytes_le=storage[8:24])
        inner = 24
        while inner + 4 <= len(storage):
            value_size = struct.unpack_from("<I", storage, inner)[0]
            if value_size == 0:
                break
            identifier = struct.unpack_from("<I", storage, inner + 4)[0]
            kind = struct.unpack_from("<H", storage, inner + 9)[0]
            if kind == VT_LPWSTR:
                count = struct.unpack_from("<I", storage, inner + 13)[0]
                text = storage[inner + 17:inner + 17 + 2 * count].decode("utf-16-le").rstrip("\0")
                found[(format_id, identifier)] = text
            else:
                found[(format_id, identifier)] = kind
            inner += value_size
        at += size
    return found


def app_user_model_id(path) -> str:
    """The link's System.AppUserModel.ID, or None."""
    with open(path, "rb") as file:
        return properties(file.read()).get(APP_USER_MODEL_ID)
