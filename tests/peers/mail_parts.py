"""The parts of a received message as a mail reader sees them.

Reads the message file given (as the SMTP peer stored it) with Python's email package and
prints its leaf parts as JSON: for each, its content type, character set, file name,
transfer encoding as sent, and its content decoded, in base64.
"""

import base64
import email
import json
import sys


def main():
    with open(sys.argv[1], "rb") as f:
        message = email.message_from_binary_file(f)
    parts = []
    for part in message.walk():
        if part.is_multipart():
            continue
        payload = part.get_payload(decode=True) or b""
        parts.append({
            "type": part.get_content_type(),
            "charset": part.get_content_charset() or "",
            "filename": part.get_filename() or "",
            "encoding": part.get("Content-Transfer-Encoding", ""),
            "data": base64.b64encode(payload).decode("ascii"),
        })
    json.dump(parts, sys.stdout)


if __name__ == "__main__":
    main()
