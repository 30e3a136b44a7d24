Received: from hub.corvane.invalid by bbs.corvane.invalid; Mon, 14 Dec 2026 08:12:40 +0000
Date: Mon, 14 Dec 2026 08:12:31 +0000
From: Ada Quill <ada@corvane.invalid>
To: sysop@bbs.corvane.invalid
Subject: Nightly backups moved to 02:00
Message-ID: <20261214081231.ada@corvane.invalid>

Hello all,

starting tonight the nightly backup of the message base runs at 02:00
instead of 03:30, so that it is finished before the morning mail run.

Expect the board to be read-only for about ten minutes.

Ada
Date: Mon, 14 Dec 2026 09:40:02 +0000
From: Brun Tallow <brun@fidonet.invalid>
To: sysop@bbs.corvane.invalid
Cc: ada@corvane.invalid
Subject: Re: Nightly backups moved to 02:00
X-Mailer: QuickPost 2.1
 (registered copy)
Message-ID: <1993.brun@fidonet.invalid>
Summary: fine by me
Keywords: backup, schedule

> starting tonight the nightly backup of the message base runs at 02:00

Fine by me. Will the file areas be locked as well?

------------------------------

(The line above is part of my message, not a separator.)
From: Cyd Marrow <cyd@corvane.invalid>
Subject: Door game scores
  for December
Date: Tue, 15 Dec 2026 18:05:55 +0000
To: games@bbs.corvane.invalid



The December high scores are up in the games area:

  1. Cyd      12,400
  2. Ada       9,870
  3. Brun      7,015


Date: Wed, 16 Dec 2026 07:30:00 +0000
From: Ada Quill <ada@corvane.invalid>
To: all@bbs.corvane.invalid
Subject: Holiday hours

The board stays up over the holidays; the sysop answers pages
between 10:00 and 16:00 only.
