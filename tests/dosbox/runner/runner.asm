; RUNNER.COM: runs one DOS program with its keys taken from a script and
; writes what the screen shows at the moments the script names.
;
;     RUNNER base
;
; reads base.STP and writes base.001, base.002, ... (one screen each) and
; base.RES (what happened, as text). The script has one step a line:
;
;     P path        the program to run (first, once)
;     T tail        its command tail, taken as written after "T "
;     I             keys everywhere: the runner raises the keyboard interrupt
;                   (see Probe) in every INT 21h and INT 16h call the program
;                   makes, on a stack of its own, as a key comes while DOS or
;                   the BIOS is busy on a stack of theirs
;     S oooo llll   at the program's end, how deep the program's stack of
;                   llll bytes at offset oooo was used: the bytes from its low
;                   end on that still hold the 0A5h it was painted with
;     L             a console of 43 or 50 lines (MODE CON LINES=50): the 8 x 8
;                   font loaded, and a line "console row NN" written on every
;                   row but the last, where the cursor waits
;     K aa ss       a keystroke: ASCII byte and scan code, in hex
;     D             write the screen
;     B             raise interrupt 1Bh, as the BIOS does for Ctrl-Break
;     C             make the keyboard controller raise IRQ 1 (see Probe)
;     W             wait for keys typed on the emulated keyboard (see Typed)
;     U 1, U 0      answer INT 21h AX=6502h (the upper-case table) with code
;                   page 437's own table, or refuse it; without U, DOS answers
;
; The program reads its keys through INT 16h, which the runner answers from
; the script while it runs: functions 01h/11h report the next keystroke as
; waiting, 00h/10h take it. Steps that are not keystrokes are carried out when
; the program next asks for a key, so a screen is written once the program has
; drawn everything and waits. With no steps left every answer is Esc, so that
; every run ends. INT 21h is watched for the program's own end (4Ch), where
; the vectors 9, 1Bh and 24h are noted before DOS puts back the ones it keeps
; in the program's prefix, and for AX=6502h when the script has a U step
; (DOSBox answers it with a table that folds nothing).
;
; A screen file: a 32-byte header, then (rows) x 160 bytes of video memory.
;     0 video mode (0449h)     1 columns (044Ah)     2 rows - 1 (0484h)
;     3 cursor column          4 cursor row          5 active page
;     6 keystrokes in the BIOS buffer                7 0
;     8 vectors 9, 1Bh, 24h as they stand (offset, segment; 12 bytes)
;    20 0 (12 bytes)
;
; base.RES has a line for each of: the EXEC error (0000 when it ran), the exit
; code and type (4Dh), the largest free block before the run and the block the
; program kept when it ended (paragraphs), the number of screens, the vectors
; before, after and at the program's end, and one line for each C and W step:
; the keystrokes that reached the BIOS buffer. A C and a W step (when the
; script has one) are also made before the program starts, as controls.

        cpu     386
        org     100h

; The BIOS data area, from its own segment.
BiosData        equ     40h
KeyHead         equ     1Ah             ; the keystroke buffer's next to read
KeyTail         equ     1Ch             ; and next free slot
VideoMode       equ     49h
VideoColumns    equ     4Ah
ActivePage      equ     62h
ClockTicks      equ     6Ch             ; 18.2 a second
KeyBufferStart  equ     80h             ; where the keystroke buffer lies
KeyBufferEnd    equ     82h
VideoRows       equ     84h             ; rows on screen - 1

MaxSteps        equ     1024
ScriptBytes     equ     16384
StepBytes       equ     4

start:
        cld
        mov     sp, stack_top
        mov     bx, image_end + 15      ; keep only our own image, so that
        shr     bx, 4                   ; the program gets the rest
        mov     ah, 4Ah
        int     21h

        call    read_base_name
        call    read_script
        jc      fail_script

        mov     ah, 48h                 ; the largest block left for the program
        mov     bx, 0FFFFh
        int     21h
        mov     [free_units], bx

        mov     ax, 0003h               ; a clean 80 x 25 colour screen, cursor home
        int     10h
        cmp     byte [many_lines], 0
        je      .console_ready
        call    fill_console
.console_ready:

        mov     di, vectors_before
        call    note_vectors

        call    controls

        mov     ax, 3516h
        int     21h
        mov     [old16], bx
        mov     [old16 + 2], es
        mov     ax, 3521h
        int     21h
        mov     [old21], bx
        mov     [old21 + 2], es
        mov     ax, 2516h
        mov     dx, int16
        int     21h
        mov     ax, 2521h
        mov     dx, int21
        int     21h

        ; EXEC with the parameter block; DOS may leave no register but CS:IP.
        mov     [exec_block + 4], cs
        mov     [exec_block + 8], cs
        mov     [exec_block + 12], cs
        mov     [saved_sp], sp
        mov     [saved_ss], ss
        push    cs
        pop     es
        mov     bx, exec_block
        mov     dx, program
        mov     ax, 4B00h
        int     21h
        cli
        mov     ss, [cs:saved_ss]
        mov     sp, [cs:saved_sp]
        sti
        cld
        push    cs
        pop     ds
        push    cs
        pop     es
        jc      .exec_failed
        mov     word [exec_error], 0
        mov     ah, 4Dh
        int     21h
        mov     [exit_code], ax
        jmp     .ran
.exec_failed:
        mov     [exec_error], ax
.ran:
        push    ds
        lds     dx, [old21]
        mov     ax, 2521h
        int     21h
        pop     ds
        push    ds
        lds     dx, [old16]
        mov     ax, 2516h
        int     21h
        pop     ds

        mov     di, vectors_after
        call    note_vectors
        call    dump                    ; the screen as the program left it
        call    write_results
        mov     ax, 4C00h
        int     21h

fail_script:
        mov     dx, no_script
        mov     ah, 9
        int     21h
        mov     ax, 4C01h
        int     21h

; ---- the command tail: one word, the base of every file name -------------------
read_base_name:
        mov     si, 81h
        mov     cl, [80h]
        xor     ch, ch
        mov     di, base_name
.skip:  jcxz    .done
        cmp     byte [si], ' '
        je      .blank
        cmp     byte [si], 9
        jne     .copy
.blank: inc     si
        dec     cx
        jmp     .skip
.copy:  jcxz    .done
        lodsb
        dec     cx
        cmp     al, ' '
        je      .done
        cmp     al, 13
        je      .done
        cmp     di, base_name + 63
        jae     .done
        stosb
        jmp     .copy
.done:  mov     [base_end], di
        ret

; The L line: the 8 x 8 font, as MODE CON LINES=50 (43 on an EGA) loads it, and
; "console row 01" to the row before the last written through the BIOS (on the
; screen even when standard output is a file), so that the console's text
; fills its rows and the cursor stands in the last one.
fill_console:
        mov     ax, 1112h
        xor     bl, bl
        int     10h
        push    ds
        mov     ax, BiosData
        mov     ds, ax
        mov     cl, [VideoRows]         ; rows - 1: the lines to write
        pop     ds
        xor     ch, ch
        mov     bl, 1
.line:  mov     al, bl                  ; the row's number in two decimal digits
        xor     ah, ah
        mov     dl, 10
        div     dl
        add     ax, '00'
        mov     [console_digits], ax
        mov     si, console_row
.char:  lodsb
        cmp     al, '$'
        je      .written
        mov     ah, 0Eh
        push    bx
        xor     bh, bh
        int     10h
        pop     bx
        jmp     .char
.written:
        inc     bl
        loop    .line
        ret

; Appends the extension (3 characters at SI) to the base name; DX = the name.
name_with:
        push    cs
        pop     es
        mov     di, [base_end]
        mov     al, '.'
        stosb
        movsw
        movsb
        xor     al, al
        stosb
        mov     dx, base_name
        ret

; ---- the script -----------------------------------------------------------------
read_script:
        mov     si, ext_script
        call    name_with
        mov     ax, 3D00h
        int     21h
        jc      .out
        mov     bx, ax
        mov     ah, 3Fh
        mov     cx, ScriptBytes - 1
        mov     dx, script
        int     21h
        pushf
        push    ax
        mov     ah, 3Eh
        int     21h
        pop     cx
        popf
        jc      .out
        mov     si, script
        mov     bp, script
        add     bp, cx                  ; BP = end of the text
        mov     di, steps
.line:  cmp     si, bp
        jae     .parsed
        lodsb
        and     al, 0DFh                ; upper case
        cmp     al, 'P'
        je      .program
        cmp     al, 'T'
        je      .tail
        cmp     al, 'K'
        je      .key
        cmp     al, 'D'
        je      .plain
        cmp     al, 'B'
        je      .plain
        cmp     al, 'C'
        je      .plain
        cmp     al, 'W'
        je      .typed
        cmp     al, 'U'
        je      .upper
        cmp     al, 'L'
        je      .lines
        cmp     al, 'I'
        je      .everywhere
        cmp     al, 'S'
        je      .stack
        jmp     .next
.upper: call    skip_blanks             ; U 1 answers, U 0 refuses
        mov     byte [upper_mode], 2
        cmp     si, bp
        jae     .next
        cmp     byte [si], '1'
        jne     .next
        mov     byte [upper_mode], 1
        jmp     .next
.everywhere:
        mov     byte [keys_everywhere], 1
        jmp     .next
.stack: call    hex_byte
        mov     [stack_offset + 1], al
        call    hex_byte
        mov     [stack_offset], al
        call    hex_byte
        mov     [stack_bytes + 1], al
        call    hex_byte
        mov     [stack_bytes], al
        jmp     .next
.lines: mov     byte [many_lines], 1
        jmp     .next
.typed: mov     byte [any_typed], 1
        jmp     .plain                   ; blank lines and anything else
.plain: cmp     di, steps + MaxSteps * StepBytes
        jae     .next
        mov     [di], al
        add     di, StepBytes
        jmp     .next
.key:   cmp     di, steps + MaxSteps * StepBytes
        jae     .next
        mov     byte [di], 'K'
        call    hex_byte
        mov     [di + 1], al
        call    hex_byte
        mov     [di + 2], al
        add     di, StepBytes
        jmp     .next
.program:
        call    skip_blanks
        push    di
        mov     di, program
.pcopy: cmp     si, bp
        jae     .pend
        mov     al, [si]
        cmp     al, 13
        je      .pend
        cmp     al, 10
        je      .pend
        cmp     di, program + 79
        jae     .pend
        stosb
        inc     si
        jmp     .pcopy
.pend:  mov     byte [di], 0
        pop     di
        jmp     .next
.tail:  cmp     si, bp                  ; the tail starts after one blank
        jae     .tend0
        cmp     byte [si], ' '
        jne     .tend0
        inc     si
.tend0: push    di
        mov     di, tail + 1
.tcopy: cmp     si, bp
        jae     .tend
        mov     al, [si]
        cmp     al, 13
        je      .tend
        cmp     al, 10
        je      .tend
        cmp     di, tail + 127
        jae     .tend
        stosb
        inc     si
        jmp     .tcopy
.tend:  mov     byte [di], 13
        mov     ax, di
        sub     ax, tail + 1
        mov     [tail], al
        pop     di
.next:  cmp     si, bp                  ; on to the next line
        jae     .parsed
        lodsb
        cmp     al, 10
        jne     .next
        jmp     .line
.parsed:
        mov     [step_end], di
        mov     word [step_ptr], steps
        clc
.out:   ret

skip_blanks:
        cmp     si, bp
        jae     .done
        cmp     byte [si], ' '
        jne     .done
        inc     si
        jmp     skip_blanks
.done:  ret

; Reads two hex digits after any blanks at SI into AL.
hex_byte:
        call    skip_blanks
        call    hex_digit
        mov     ah, al
        shl     ah, 4
        call    hex_digit
        or      al, ah
        ret
hex_digit:
        xor     al, al
        cmp     si, bp
        jae     .done
        lodsb
        cmp     al, '9'
        jbe     .digit
        and     al, 0DFh
        sub     al, 'A' - 10
        and     al, 0Fh
        ret
.digit: sub     al, '0'
        and     al, 0Fh
.done:  ret

; ---- INT 16h: keys from the script ------------------------------------------------
int16:
        cmp     byte [cs:busy], 0
        jne     .chain
        call    foreign_key
        cmp     ah, 00h
        je      .read
        cmp     ah, 10h
        je      .read
        cmp     ah, 01h
        je      .status
        cmp     ah, 11h
        je      .status
.chain: jmp     far [cs:old16]
.status:
        push    bp
        mov     bp, sp
        call    next_key
        and     word [bp + 6], 0FFBFh   ; zero flag clear: a key is waiting
        pop     bp
        iret
.read:  call    next_key
        call    take_key
        iret

; AX = the next keystroke of the script, after carrying out the steps before it;
; Esc when none is left. Keeps every other register.
next_key:
        push    bx
        push    cx
        push    dx
        push    si
        push    di
        push    bp
        push    ds
        push    es
        push    cs
        pop     ds
        cld
        mov     byte [busy], 1
.step:  mov     si, [step_ptr]
        cmp     si, [step_end]
        jae     .none
        mov     al, [si]
        cmp     al, 'K'
        je      .key
        cmp     al, 'D'
        jne     .not_dump
        call    dump
        jmp     .done_step
.not_dump:
        cmp     al, 'B'
        jne     .not_break
        int     1Bh
        jmp     .done_step
.not_break:
        call    key_step                ; 'C' or 'W'
.done_step:
        add     word [step_ptr], StepBytes
        jmp     .step
.key:   mov     ax, [si + 1]
        jmp     .out
.none:  mov     ax, 011Bh
.out:   mov     byte [busy], 0
        pop     es
        pop     ds
        pop     bp
        pop     di
        pop     si
        pop     dx
        pop     cx
        pop     bx
        ret

take_key:
        push    si
        mov     si, [cs:step_ptr]
        cmp     si, [cs:step_end]
        jae     .done
        cmp     byte [cs:si], 'K'
        jne     .done
        add     word [cs:step_ptr], StepBytes
.done:  pop     si
        ret

; ---- INT 21h: the program's own end -------------------------------------------------
int21:
        cmp     ax, 6502h
        jne     .own
        cmp     byte [cs:upper_mode], 0
        jne     upper_table_call
.own:
        cmp     byte [cs:busy], 0
        jne     .chain
        call    foreign_key
        cmp     ah, 4Ch
        jne     .chain
        push    ax
        push    bx
        push    di
        push    ds
        push    es
        push    cs
        pop     es
        mov     di, vectors_at_exit
        call    note_vectors
        mov     ah, 62h                 ; the program's prefix, and the memory
        pushf                           ; block that it kept
        call    far [cs:old21]
        call    stack_depth
        dec     bx
        mov     ds, bx
        mov     ax, [3]
        mov     [cs:kept_units], ax
        mov     byte [cs:exited], 1
        pop     es
        pop     ds
        pop     di
        pop     bx
        pop     ax
.chain: jmp     far [cs:old21]

; INT 21h AX=6502h as the script's U step asks: ES:DI gets the information ID
; 02h and a far pointer to code page 437's upper-case table (as MS-DOS has it
; for country 001), CX = 5, carry clear; or carry set and AX = 1 (no such
; function), as a DOS before 3.30 answers.
upper_table_call:
        push    bp
        mov     bp, sp
        cmp     byte [cs:upper_mode], 1
        jne     .refuse
        mov     byte [es:di], 02h
        mov     word [es:di + 1], upper_table
        mov     word [es:di + 3], cs
        mov     cx, 5
        and     word [bp + 6], 0FFFEh   ; the caller's carry flag
        pop     bp
        iret
.refuse:
        mov     ax, 1
        or      word [bp + 6], 1
        pop     bp
        iret

; ---- vectors ----------------------------------------------------------------------
; Copies vectors 9, 1Bh and 24h (12 bytes) to ES:DI.
note_vectors:
        push    ds
        push    si
        push    cx
        xor     si, si
        mov     ds, si
        cld
        mov     si, 9 * 4
        movsw
        movsw
        mov     si, 1Bh * 4
        movsw
        movsw
        mov     si, 24h * 4
        movsw
        movsw
        pop     cx
        pop     si
        pop     ds
        ret

; ---- the screen ---------------------------------------------------------------------
dump:
        push    es
        inc     word [dump_count]
        mov     ax, [dump_count]        ; the extension: three decimal digits
        mov     bl, 100
        div     bl
        add     al, '0'
        mov     [dump_ext], al
        mov     al, ah
        xor     ah, ah
        mov     bl, 10
        div     bl
        add     ax, '00'
        mov     [dump_ext + 1], ax

        mov     di, header
        mov     cx, 16
        xor     ax, ax
        push    cs
        pop     es
        rep     stosw
        mov     ax, BiosData
        mov     es, ax
        mov     al, [es:VideoMode]
        mov     [header], al
        mov     al, [es:VideoColumns]
        mov     [header + 1], al
        mov     al, [es:VideoRows]
        mov     [header + 2], al
        mov     bh, [es:ActivePage]
        mov     [header + 5], bh
        mov     ah, 03h
        int     10h
        mov     [header + 3], dl
        mov     [header + 4], dh
        mov     ax, [es:KeyTail]            ; keystrokes waiting in the BIOS buffer
        sub     ax, [es:KeyHead]
        jnc     .count
        add     ax, [es:KeyBufferEnd]
        sub     ax, [es:KeyBufferStart]
.count: shr     ax, 1
        mov     [header + 6], al
        push    cs
        pop     es
        mov     di, header + 8
        call    note_vectors

        mov     ax, BiosData            ; rows on screen, 1 to 60
        mov     es, ax
        xor     ah, ah
        mov     al, [es:VideoRows]
        inc     ax
        cmp     ax, 60
        jbe     .rows
        mov     ax, 60
.rows:  mov     bx, 160
        mul     bx
        mov     [cell_bytes], ax
        mov     word [video_segment], 0B800h
        cmp     byte [header], 7
        jne     .colour
        mov     word [video_segment], 0B000h
.colour:
        mov     si, dump_ext
        call    name_with
        mov     ah, 3Ch
        xor     cx, cx
        int     21h
        jc      .out
        mov     bx, ax
        mov     ah, 40h
        mov     cx, 32
        mov     dx, header
        int     21h
        push    ds
        mov     cx, [cell_bytes]
        mov     ds, [video_segment]
        xor     dx, dx
        mov     ah, 40h
        int     21h
        pop     ds
        mov     ah, 3Eh
        int     21h
.out:   pop     es
        ret

; ---- the keyboard ---------------------------------------------------------------------
; A C or W step (AL): its keystrokes go into the next record.
RecordBytes     equ     10              ; the step, a count, up to 4 keystrokes
MaxRecords      equ     16
key_step:
        mov     di, [record_next]
        cmp     di, records + MaxRecords * RecordBytes
        jae     .done
        mov     [di], al
        cmp     al, 'W'
        je      .typed
        call    probe
        jmp     .next
.typed: call    typed
.next:  add     word [record_next], RecordBytes
.done:  ret

; The controls, before the program starts: what the same steps give when no
; program has hooked the keyboard.
controls:
        mov     al, 'C'
        call    key_step
        cmp     byte [any_typed], 0
        je      .done
        mov     al, 'W'
        call    key_step
.done:  ret

; Probe: makes the keyboard controller raise IRQ 1 with the make code of the
; key 1 in port 60h. DOSBox's 8042 knows no command that places a chosen byte
; in port 60h (D2h is missing); the one data byte that software can have it
; deliver is the output port's A20 bit (command D0h), which reads as 02h, the
; make code of 1, once A20 is on. So the probe shows that the keyboard
; interrupt, whoever has hooked it, still hands an ordinary key to the BIOS.
probe:
        push    es
        mov     ax, BiosData
        mov     es, ax
        cli
        mov     ax, [es:KeyTail]            ; empty the BIOS buffer
        mov     [es:KeyHead], ax
        mov     al, 0D0h                ; the output port into port 60h
        out     64h, al
        call    wait_irq
        in      al, 60h
        mov     [a20_was], al
        test    al, 2
        jnz     .keyed
        cli
        mov     ax, [es:KeyTail]
        mov     [es:KeyHead], ax
        mov     al, 0D1h                ; A20 on, then the output port again
        out     64h, al
        mov     al, 0DFh
        out     60h, al
        mov     al, 0D0h
        out     64h, al
        call    wait_irq
.keyed: call    take_keys
        test    byte [a20_was], 2
        jnz     .done
        mov     al, 0D1h                ; A20 as it was
        out     64h, al
        mov     al, 0DDh
        out     60h, al
.done:  sti
        pop     es
        ret

; The I line: the keyboard interrupt raised on the runner's own stack, so that
; the program's keyboard handler finds a stack that is not its own, as inside
; DOS or the BIOS. The key goes out of the BIOS buffer again. Keeps every
; register and the flags.
foreign_key:
        cmp     byte [cs:keys_everywhere], 0
        je      .out
        pushf
        mov     [cs:foreign_ss], ss
        mov     [cs:foreign_sp], sp
        push    cs
        pop     ss
        mov     sp, foreign_stack_top
        push    ax
        push    cx
        push    es
        mov     ax, BiosData
        mov     es, ax
        cli
        mov     al, 0D0h                ; the output port into port 60h: IRQ 1
        out     64h, al
        sti
        mov     cx, 0FFFFh              ; until the handler has read port 60h
.wait:  in      al, 64h
        test    al, 1
        jz      .taken
        loop    .wait
.taken: cli
        mov     ax, [es:KeyTail]
        mov     [es:KeyHead], ax
        inc     word [cs:foreign_keys]
        pop     es
        pop     cx
        pop     ax
        mov     ss, [cs:foreign_ss]
        mov     sp, [cs:foreign_sp]
        popf
.out:   ret

; At the program's end (BX its prefix): how many bytes of its stack, from the
; low end on, no longer hold the paint, into stack_used.
stack_depth:
        mov     cx, [cs:stack_bytes]
        jcxz    .out
        push    ds
        push    si
        mov     ds, bx
        mov     si, [cs:stack_offset]
.paint: cmp     byte [si], 0A5h
        jne     .used
        inc     si
        loop    .paint
.used:  mov     [cs:stack_used], cx
        pop     si
        pop     ds
.out:   ret

; Lets interrupts in until a keystroke is in the BIOS buffer, for at most two
; clock ticks.
wait_irq:
        sti
        mov     dx, [es:ClockTicks]
.wait:  mov     ax, [es:KeyTail]
        cmp     ax, [es:KeyHead]
        jne     .done
        mov     ax, [es:ClockTicks]
        sub     ax, dx
        cmp     ax, 2
        jb      .wait
.done:  ret

; Typed: tells the host that keys may come, by creating the file base.Wnn,
; and then lets the keyboard interrupts in until the BIOS buffer holds an x,
; which the host types last, or for at most ten seconds. Under an X server the
; host types real keys into DOSBox's window, and they come through DOSBox's
; keyboard controller like any key: scan codes in port 60h, IRQ 1, interrupt 9.
typed:
        push    es
        push    di
        inc     byte [typed_count]
        mov     al, [typed_count]
        xor     ah, ah
        mov     bl, 10
        div     bl
        add     ax, '00'
        mov     [typed_ext + 1], ax
        mov     si, typed_ext
        call    name_with
        mov     ah, 3Ch
        xor     cx, cx
        int     21h
        jc      .signalled
        mov     bx, ax
        mov     ah, 3Eh
        int     21h
.signalled:
        pop     di
        mov     ax, BiosData
        mov     es, ax
        sti
        mov     dx, [es:ClockTicks]
.wait:  mov     si, [es:KeyHead]
.scan:  cmp     si, [es:KeyTail]
        je      .none
        cmp     byte [es:si], 'x'
        je      .done
        add     si, 2
        cmp     si, [es:KeyBufferEnd]
        jb      .scan
        mov     si, [es:KeyBufferStart]
        jmp     .scan
.none:  mov     ax, [es:ClockTicks]
        sub     ax, dx
        cmp     ax, 182
        jb      .wait
.done:  call    take_keys
        sti
        pop     es
        ret

; Moves the keystrokes of the BIOS buffer (ES = BiosData) into the record at DI:
; the count, then up to 4 of them. They are taken out, so that nobody reads
; them later.
take_keys:
        cli
        mov     byte [di + 1], 0
        lea     bx, [di + 2]
        mov     si, [es:KeyHead]
.next:  cmp     si, [es:KeyTail]
        je      .taken
        cmp     byte [di + 1], 4
        jae     .skip
        mov     ax, [es:si]
        mov     [bx], ax
        add     bx, 2
        inc     byte [di + 1]
.skip:  add     si, 2
        cmp     si, [es:KeyBufferEnd]
        jb      .next
        mov     si, [es:KeyBufferStart]
        jmp     .next
.taken: mov     [es:KeyHead], si
        ret

; ---- results --------------------------------------------------------------------------
write_results:
        mov     di, text
        mov     si, t_exec
        call    put_string
        mov     ax, [exec_error]
        call    put_hex
        mov     si, t_exit
        call    put_string
        mov     ax, [exit_code]
        call    put_hex
        mov     si, t_free
        call    put_string
        mov     ax, [free_units]
        call    put_hex
        mov     si, t_kept
        call    put_string
        mov     ax, [kept_units]
        call    put_hex
        cmp     word [stack_bytes], 0
        je      .no_stack
        mov     si, t_stack
        call    put_string
        mov     ax, [stack_used]
        call    put_hex
        mov     al, ' '
        stosb
        mov     ax, [stack_bytes]
        call    put_hex
.no_stack:
        cmp     byte [keys_everywhere], 0
        je      .no_keys
        mov     si, t_foreign
        call    put_string
        mov     ax, [foreign_keys]
        call    put_hex
.no_keys:
        mov     si, t_dumps
        call    put_string
        mov     ax, [dump_count]
        call    put_hex
        mov     si, t_before
        mov     bx, vectors_before
        call    put_vectors
        mov     si, t_after
        mov     bx, vectors_after
        call    put_vectors
        cmp     byte [exited], 0
        je      .probes
        mov     si, t_at_exit
        mov     bx, vectors_at_exit
        call    put_vectors
.probes:
        mov     bx, records
.probe: cmp     bx, [record_next]
        jae     .write
        mov     si, t_probe
        cmp     byte [bx], 'W'
        jne     .label
        mov     si, t_typed
.label: call    put_string
        mov     al, [bx + 1]
        xor     ah, ah
        call    put_hex
        mov     cl, [bx + 1]
        xor     ch, ch
        lea     si, [bx + 2]
        jcxz    .probe_end
.word:  mov     al, ' '
        stosb
        lodsw
        call    put_hex
        loop    .word
.probe_end:
        mov     ax, 0A0Dh
        stosw
        add     bx, RecordBytes
        jmp     .probe
.write: sub     di, text
        push    di
        mov     si, ext_results
        call    name_with
        mov     ah, 3Ch
        xor     cx, cx
        int     21h
        pop     cx
        jc      .out
        mov     bx, ax
        mov     dx, text
        mov     ah, 40h
        int     21h
        mov     ah, 3Eh
        int     21h
.out:   ret

; Copies the NUL-ended string at SI to DI.
put_string:
        lodsb
        or      al, al
        jz      .done
        stosb
        jmp     put_string
.done:  ret

; Writes AX as four hex digits at DI.
put_hex:
        push    cx
        mov     cx, 4
.digit: rol     ax, 4
        push    ax
        and     al, 0Fh
        add     al, '0'
        cmp     al, '9'
        jbe     .put
        add     al, 'A' - '9' - 1
.put:   stosb
        pop     ax
        loop    .digit
        pop     cx
        ret

; A line: the label at SI, then the three vectors at BX as segment:offset.
put_vectors:
        call    put_string
        mov     dx, 3
.one:   mov     al, ' '
        stosb
        mov     ax, [bx + 2]
        call    put_hex
        mov     al, ':'
        stosb
        mov     ax, [bx]
        call    put_hex
        add     bx, 4
        dec     dx
        jnz     .one
        mov     ax, 0A0Dh
        stosw
        ret

; ---- data -------------------------------------------------------------------------------
ext_script      db      'STP'
ext_results     db      'RES'
no_script       db      'RUNNER: cannot read the script', 13, 10, '$'
t_exec          db      'exec ', 0
t_exit          db      13, 10, 'exit ', 0
t_free          db      13, 10, 'free ', 0
t_kept          db      13, 10, 'kept ', 0
t_dumps         db      13, 10, 'dumps ', 0
t_stack         db      13, 10, 'stack ', 0
t_foreign       db      13, 10, 'foreign ', 0
t_before        db      13, 10, 'before', 0
t_after         db      'after', 0
t_at_exit       db      'exit-vectors', 0
t_probe         db      'probe ', 0
t_typed         db      'typed ', 0
typed_ext       db      'W00'
console_row     db      'console row '
console_digits  db      '00', 13, 10, '$'
many_lines      db      0
keys_everywhere db      0
foreign_keys    dw      0
stack_offset    dw      0
stack_bytes     dw      0
stack_used      dw      0
foreign_ss      dw      0
foreign_sp      dw      0

busy            db      0
exited          db      0
upper_mode      db      0               ; 0 DOS answers 6502h, 1 the table, 2 refused
; Code page 437's upper-case table: its size, then the capital of 80h-FFh.
upper_table     dw      128
                db      80h, 9Ah, 45h, 41h, 8Eh, 41h, 8Fh, 80h, 45h, 45h, 45h, 49h, 49h, 49h, 8Eh, 8Fh
                db      90h, 92h, 92h, 4Fh, 99h, 4Fh, 55h, 55h, 59h, 99h, 9Ah, 9Bh, 9Ch, 9Dh, 9Eh, 9Fh
                db      41h, 49h, 4Fh, 55h, 0A5h, 0A5h, 0A6h, 0A7h, 0A8h, 0A9h, 0AAh, 0ABh, 0ACh, 0ADh, 0AEh, 0AFh
%assign b 0B0h
%rep 80
                db      b
%assign b b + 1
%endrep
a20_was         db      0
step_ptr        dw      steps
step_end        dw      steps
record_next     dw      records
any_typed       db      0
typed_count     db      0
dump_count      dw      0
exec_error      dw      0FFFFh
exit_code       dw      0FFFFh
free_units      dw      0
kept_units      dw      0
program         db      0
                times 80 db 0
tail            db      0, 13
                times 127 db 0
exec_block      dw      0               ; the environment: a copy of ours
                dw      tail, 0
                dw      5Ch, 0          ; our prefix's two (blank) FCBs
                dw      6Ch, 0

        section .bss
old16           resd    1
old21           resd    1
saved_sp        resw    1
saved_ss        resw    1
base_end        resw    1
cell_bytes      resw    1
video_segment   resw    1
base_name       resb    72
dump_ext        resb    3
header          resb    32
vectors_before  resb    12
vectors_after   resb    12
vectors_at_exit resb    12
records         resb    MaxRecords * RecordBytes
steps           resb    MaxSteps * StepBytes
script          resb    ScriptBytes
text            resb    1024
                resb    512
foreign_stack_top:                      ; the I line's keys, from its own stack
                resb    1024
stack_top:
image_end:
